// The lock window's rows as camera locks: seven rows an interface, and no row for what cannot be shown.
#include <gtest/gtest.h>

#include <vector>

#include "ptz/ptz_lock_rows.h"

namespace {

// A row is interface times 7 plus slot, so row 15 is interface 2, slot 1. Row 63 would be a tenth
// interface, and rows 63 and below 0 give -1 for both.
TEST(PtzLockRows, RowsAreInterfaceAndSlot) {
  struct Case {
    int row, interface, slot;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{6, 0, 6}, Case{7, 1, 0}, Case{15, 2, 1}, Case{62, 8, 6}, Case{63, -1, -1},
                        Case{-1, -1, -1}, Case{-2, -1, -1}}) {
    const PtzLockTarget t = ptz_lock_row_target(c.row);
    EXPECT_EQ(t.interface, c.interface) << c.row;
    EXPECT_EQ(t.slot, c.slot) << c.row;
    if (c.interface >= 0) {
      EXPECT_EQ(ptz_lock_row_of(c.interface, c.slot, 9), c.row);
    }
  }
  struct Lock {
    int interface, slot, interfaces, row;
  };
  // ptz_lock_row_of gives -1 for a slot outside 0 to 6, an interface not below the given count, or
  // interface 9 even when 12 are counted.
  for (const Lock& l : {Lock{2, 1, 3, 15}, Lock{2, 1, 2, -1}, Lock{0, -1, 1, -1}, Lock{-1, -1, 3, -1},
                        Lock{0, 7, 1, -1}, Lock{9, 0, 12, -1}}) {
    EXPECT_EQ(ptz_lock_row_of(l.interface, l.slot, l.interfaces), l.row) << l.interface << "," << l.slot;
  }
  const std::vector<PtzLockEntry> entries = {{"Main", 0, 3}, {"Wide", -1, -1}, {"Desk", 1, 6}, {"Extra", 0, 0}};
  // Entry i takes row i's target: -1 clears Main, 15 gives 2,1 and 13 gives 1,6. Extra has no row
  // and is cleared.
  const std::vector<PtzLockEntry> out = ptz_lock_apply(entries, {-1, 15, 13});
  ASSERT_EQ(out.size(), entries.size());
  const int expected[][2] = {{-1, -1}, {2, 1}, {1, 6}, {-1, -1}};
  for (size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].label, entries[i].label);
    EXPECT_EQ(out[i].interface, expected[i][0]) << out[i].label;
    EXPECT_EQ(out[i].slot, expected[i][1]) << out[i].label;
  }
}

}  // namespace
