// The command table: one row per button of the command panel, with its tooltip and the operation it
// runs on the main window. Keys that share an operation with a button run the button's row.
#pragma once
#include <string>
#include <vector>

class MyWin;

struct CommandRow {
  const char* label;    // the button's label when not toggled (see ui/command_panel_rules.h)
  const char* tooltip;
  void (*action)(MyWin& window);  // null while the part that owns it is not built
};

// In the panel's order; as many rows as command_panel_labels().
const std::vector<CommandRow>& command_rows();
// The row of a label (either of a toggling button's labels), or null.
const CommandRow* find_command_row(const std::string& label);
// Runs the row's operation, or says "<label>: not available yet" (standard error and status message).
void run_command_row(MyWin& window, const CommandRow& row);
