// Plug-in selection without a display: the bins of the "Filter Plugins" window (drops, gaps, "Use
// None", arrangement), the edit of a built-in filter list, which registry entries are offered, and
// resolving chosen names in the fixture libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "plugins/filter_bins.h"
#include "plugins/plugin_api.h"
#include "plugins/plugin_choice.h"
#include "plugins/plugin_registry.h"

namespace {

using G = FilterBinGeometry;
using Names = std::vector<std::string>;

FilterBins made(bool reusable, const Names& labels, int min_height = 0) {
  FilterBins bins(reusable, min_height);
  for (const std::string& label : labels) bins.Add(label);
  return bins;
}

int id_of(const FilterBins& bins, FilterBin bin, const std::string& label) {
  for (int id : bins.Entries(bin))
    if (bins.Label(id) == label) return id;
  return -1;
}

// A whole drag: lift, hover, drop.
FilterBins::DropResult drag(FilterBins& bins, int id, FilterBin side, int row) {
  // Lift comes before Hover so the lifted entry leaves its row and the gap opens where it hovers;
  // Drop then gets the same side and row as that last Hover.
  bins.Lift(id);
  bins.Hover(side, row);
  return bins.Drop(id, side, row);
}

TEST(FilterBins, PlugInEntriesMoveBetweenTheBinsWhereTheyAreDropped) {
  // In a non-reusable bin each label is one entry, so moving it never creates or discards an
  // entry.
  FilterBins bins = made(false, {"a", "b", "c"});
  struct Step {
    const char* label;
    FilterBin from, to;
    int row;
    Names available, use;
  };
  // The steps run in sequence on the same bins, so each expected pair is the state after every
  // earlier step, not a fresh start.
  const std::vector<Step> steps = {
      {"b", FilterBin::Available, FilterBin::Use, 0, {"a", "c"}, {"b"}},
      {"a", FilterBin::Available, FilterBin::Use, 5, {"c"}, {"b", "a"}},   // past the end: appended
      {"c", FilterBin::Available, FilterBin::Use, 0, {}, {"c", "b", "a"}},  // on top
      {"a", FilterBin::Use, FilterBin::Use, 1, {}, {"c", "a", "b"}},        // reordered within Use
      {"c", FilterBin::Use, FilterBin::Available, 0, {"c"}, {"a", "b"}},    // back: a plug-in goes back
      {"b", FilterBin::Use, FilterBin::Available, 0, {"b", "c"}, {"a"}},
      {"a", FilterBin::Use, FilterBin::Use, -3, {"b", "c"}, {"a"}},         // above the bin: row 0
  };
  for (const Step& s : steps) {
    const int id = id_of(bins, s.from, s.label);
    ASSERT_GE(id, 0) << s.label;
    const FilterBins::DropResult r = drag(bins, id, s.to, s.row);
    // With non-reusable bins no drop discards an entry or creates a copy, so added stays -1
    // throughout.
    EXPECT_FALSE(r.discarded) << s.label;
    EXPECT_EQ(r.added, -1) << s.label;
    EXPECT_EQ(bins.Labels(FilterBin::Available), s.available) << s.label;
    EXPECT_EQ(bins.Labels(FilterBin::Use), s.use) << s.label;
  }
}

TEST(FilterBins, BuiltInFiltersCanBeUsedMoreThanOnce) {
  FilterBins bins = made(true, {"Grayscale", "Blur", "Invert"});
  // In a reusable bin, taking Blur to Use leaves a fresh Blur appended to Available, and its id
  // comes back in added.
  FilterBins::DropResult r = drag(bins, id_of(bins, FilterBin::Available, "Blur"), FilterBin::Use, 0);
  EXPECT_FALSE(r.discarded);
  ASSERT_GE(r.added, 0) << "the Available bin gets a new Blur";
  EXPECT_EQ(bins.Label(r.added), "Blur");
  EXPECT_EQ(bins.Labels(FilterBin::Available), Names({"Grayscale", "Invert", "Blur"})) << "appended";
  // id_of now finds that fresh copy, so the second drag takes a different Blur and leaves yet
  // another copy in Available.
  r = drag(bins, id_of(bins, FilterBin::Available, "Blur"), FilterBin::Use, 1);
  EXPECT_GE(r.added, 0);
  EXPECT_EQ(bins.Labels(FilterBin::Use), Names({"Blur", "Blur"}));
  EXPECT_EQ(bins.Labels(FilterBin::Available), Names({"Grayscale", "Invert", "Blur"}));
  // Back to the Available side: the Available bin already offers Blur, so the copy is gone.
  const int second = bins.Entries(FilterBin::Use)[1];
  // A reusable entry dropped on Available while Available already has its label is discarded, and
  // Placed then reports it in no bin.
  r = drag(bins, second, FilterBin::Available, 0);
  EXPECT_TRUE(r.discarded);
  EXPECT_FALSE(bins.Placed(second));
  EXPECT_EQ(bins.Labels(FilterBin::Available), Names({"Grayscale", "Invert", "Blur"}));
  EXPECT_EQ(bins.Labels(FilterBin::Use), Names({"Blur"}));
  // An Available entry dropped back on its own side is not lost.
  r = drag(bins, id_of(bins, FilterBin::Available, "Invert"), FilterBin::Available, 0);
  EXPECT_FALSE(r.discarded);
  EXPECT_EQ(bins.Labels(FilterBin::Available), Names({"Invert", "Grayscale", "Blur"}));
  // A reorder inside Use adds nothing: the Available bin still has Blur.
  r = drag(bins, bins.Entries(FilterBin::Use)[0], FilterBin::Use, 0);
  EXPECT_EQ(r.added, -1);
}

TEST(FilterBins, UseNoneEmptiesTheUseBin) {
  FilterBins plugins = made(false, {"a", "b", "c"});
  // Ids follow the order given to made: 2 is "c" and 0 is "a", so Use becomes {c, a} and Available
  // keeps only "b".
  drag(plugins, 2, FilterBin::Use, 0);
  drag(plugins, 0, FilterBin::Use, 1);
  // UseNone returns the ids it discarded; non-reusable entries are all kept and appended to
  // Available after "b".
  EXPECT_TRUE(plugins.UseNone().empty());
  EXPECT_TRUE(plugins.Labels(FilterBin::Use).empty());
  EXPECT_EQ(plugins.Labels(FilterBin::Available), Names({"b", "c", "a"})) << "back in Use order";

  FilterBins builtin = made(true, {"Blur", "Hue"});
  // Ids 0 and 1 are Blur and Hue; each drag to Use leaves a copy in Available, so Use ends as Hue,
  // Blur, Blur while Available holds one Blur and one Hue.
  drag(builtin, 0, FilterBin::Use, 0);
  drag(builtin, id_of(builtin, FilterBin::Available, "Blur"), FilterBin::Use, 0);
  drag(builtin, 1, FilterBin::Use, 0);
  const std::vector<int> gone = builtin.UseNone();
  // All three Use entries are discarded because Available already offers Blur and Hue, leaving
  // Available as it was.
  EXPECT_EQ(gone.size(), 3u) << "the Available bin offers each of them already";
  EXPECT_TRUE(builtin.Labels(FilterBin::Use).empty());
  EXPECT_EQ(builtin.Labels(FilterBin::Available), Names({"Blur", "Hue"}));
}

TEST(FilterBins, RowsUnderThePointer) {
  FilterBins bins = made(false, {"a", "b", "c"});
  struct Case {
    FilterBin bin;
    int y, row;
  } cases[] = {
      {FilterBin::Available, G::kBinTop, 0},      {FilterBin::Available, G::kBinTop + 19, 0},
      {FilterBin::Available, G::kBinTop + 20, 1}, {FilterBin::Available, G::kBinTop + 59, 2},
      {FilterBin::Available, G::kBinTop + 60, 3}, {FilterBin::Available, G::kBinTop + 500, 3},
      {FilterBin::Available, 0, 0},               {FilterBin::Available, -100, 0},
      {FilterBin::Use, G::kBinTop + 40, 0},  // the Use bin is empty
  };
  // Rows are 20 high from kBinTop: y = kBinTop + 59 gives 59 / 20 = row 2, y at or past the last
  // row gives the entry count, 3, and any y above kBinTop gives 0.
  for (const Case& c : cases) EXPECT_EQ(bins.RowAt(c.bin, c.y), c.row) << c.y;
  // Sides: the highlight changes at x 100, the drop at 101.
  EXPECT_EQ(FilterBins::SideForHighlight(99), FilterBin::Available);
  EXPECT_EQ(FilterBins::SideForHighlight(100), FilterBin::Use);
  EXPECT_EQ(FilterBins::SideForDrop(100), FilterBin::Available);
  EXPECT_EQ(FilterBins::SideForDrop(101), FilterBin::Use);
}

TEST(FilterBins, ArrangementLeavesAGapWhereTheDragHovers) {
  // The minimum height of 80 holds four rows of 20.
  FilterBins bins = made(false, {"a", "b", "c", "d"}, 80);
  EXPECT_EQ(bins.RowTop(FilterBin::Available, 2), G::kBinTop + 40);
  EXPECT_EQ(bins.BinHeight(FilterBin::Use), 80) << "an empty bin keeps its first height";
  // Here the window height is kBinTop plus the bin height, 80, plus 65, and the buttons sit 30
  // above its bottom.
  EXPECT_EQ(bins.WindowHeight(), G::kBinTop + 80 + 65);
  EXPECT_EQ(bins.ButtonsTop(), bins.WindowHeight() - 30);

  bins.Lift(0);  // "a" follows the pointer
  bins.Hover(FilterBin::Available, 1);
  FilterBin hovered;
  ASSERT_TRUE(bins.Hovering(&hovered));
  EXPECT_EQ(hovered, FilterBin::Available);
  EXPECT_EQ(bins.Labels(FilterBin::Available), Names({"b", "c", "d"}));
  EXPECT_EQ(bins.RowTop(FilterBin::Available, 0), G::kBinTop);
  // Lifting "a" leaves b, c, d; hovering at row 1 puts a 20-high gap before "c", so "c" starts at
  // +40 and "d" at +60, and the bin still measures 80.
  EXPECT_EQ(bins.RowTop(FilterBin::Available, 1), G::kBinTop + 40) << "row 1 is the gap";
  EXPECT_EQ(bins.RowTop(FilterBin::Available, 2), G::kBinTop + 60);
  EXPECT_EQ(bins.BinHeight(FilterBin::Available), 80);

  // Moving the hover to the Use bin closes the gap in Available, so "c" returns to +20.
  bins.Hover(FilterBin::Use, 7);  // past the end: the gap follows the last row
  EXPECT_EQ(bins.RowTop(FilterBin::Available, 1), G::kBinTop + 20) << "no gap any more";
  EXPECT_EQ(bins.BinHeight(FilterBin::Use), 80);
  bins.Drop(0, FilterBin::Use, 7);
  // Drop ends the hover; Hovering is called with nullptr because only its result is checked.
  EXPECT_FALSE(bins.Hovering(nullptr));

  // A bin taller than its first height makes the window taller.
  for (int id : std::vector<int>(bins.Entries(FilterBin::Available))) bins.Drop(id, FilterBin::Use, 9);
  // The loop above walks a copy of the Available ids because each Drop changes that list; it
  // leaves Use as a, b, c, d, so id 3 is "d".
  bins.Lift(3);
  bins.Hover(FilterBin::Use, 0);
  // Three remaining rows plus the gap make 80, which matches the minimum.
  EXPECT_EQ(bins.BinHeight(FilterBin::Use), 80) << "three entries and the gap";
  bins.Drop(3, FilterBin::Use, 0);
  // Add gives "e" the next id, 4; dropping it into Use makes five rows of 20, 100, which is above
  // the 80 minimum.
  bins.Add("e");
  bins.Drop(4, FilterBin::Use, 9);
  EXPECT_EQ(bins.BinHeight(FilterBin::Use), 100);
  EXPECT_EQ(bins.WindowHeight(), G::kBinTop + 100 + 65);
  EXPECT_EQ(FilterBins::InitialWindowHeight(16), 439);
  EXPECT_EQ(FilterBins::InitialButtonsTop(16), 407);
}

TEST(FilterListEdit, KeepsMatchingFiltersAndOrdersByTheChoice) {
  struct Case {
    Names current, wanted;
    std::vector<int> remove;
    Names add;
    std::vector<int> order;
  } cases[] = {
      {{}, {}, {}, {}, {}},
      {{}, {"Blur", "Blur"}, {}, {"Blur", "Blur"}, {0, 1}},
      {{"Blur", "Hue"}, {}, {1, 0}, {}, {}},
      {{"Blur", "Hue"}, {"Blur", "Hue"}, {}, {}, {0, 1}},
      {{"Blur", "Hue"}, {"Hue", "Blur"}, {}, {}, {1, 0}},
      // The first Blur stays first; the second one is new.
      {{"Blur", "Hue"}, {"Blur", "Invert", "Blur"}, {1}, {"Invert", "Blur"}, {0, 1, 2}},
      // Of two Blurs the first is kept, the second goes.
      {{"Blur", "Hue", "Blur"}, {"Hue", "Blur"}, {2}, {}, {1, 0}},
      {{"Crop", "Blur", "Crop"}, {"Crop", "Crop", "Scale"}, {1}, {"Scale"}, {0, 1, 2}},
      {{"A", "B", "C"}, {"C", "D", "A"}, {1}, {"D"}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    const FilterListEdit e = plan_filter_list_edit(c.current, c.wanted);
    EXPECT_EQ(e.remove, c.remove);
    EXPECT_EQ(e.add, c.add);
    EXPECT_EQ(e.order, c.order);
    // Carrying the edit out on the names gives the wanted list.
    Names list = c.current;
    // Erasing one index at a time works because remove lists indexes from highest to lowest, as in
    // {1, 0}.
    for (int i : e.remove) list.erase(list.begin() + i);
    // Additions go after the removals, and order indexes the list built by both steps. For {A,B,C}
    // to {C,D,A}: removing 1 gives {A,C}, adding gives {A,C,D}, and order {1,2,0} picks C, D, A.
    list.insert(list.end(), e.add.begin(), e.add.end());
    Names result;
    for (int i : e.order) result.push_back(list.at(static_cast<size_t>(i)));
    EXPECT_EQ(result, c.wanted);
  }
}

TEST(PluginChoice, OnlyEntriesWithALibraryAreOffered) {
  int library = 0;
  const std::vector<PluginEntry> entries = {
      {"filter_one", &library}, {"filter_ghost", nullptr}, {"audio_filter_x", &library}, {"filter_two", &library}};
  // Entries with a null library are dropped, and so are names without the prefix, such as
  // audio_filter_x under "filter_"; the rest keep their order.
  const std::vector<PluginEntry> usable = usable_plugin_entries(entries, "filter_");
  ASSERT_EQ(usable.size(), 2u);
  EXPECT_EQ(usable[0].name, "filter_one");
  EXPECT_EQ(usable[1].name, "filter_two");
  // plugin_label strips the prefix, and a name without it, such as "other", comes back unchanged.
  EXPECT_EQ(plugin_label("filter_one", "filter_"), "one");
  EXPECT_EQ(plugin_label("audio_filter_mute", "audio_filter_"), "mute");
  EXPECT_EQ(plugin_label("camera_solid", "camera_"), "solid");
  EXPECT_EQ(plugin_label("other", "fltk_"), "other");
}

TEST(PluginChoice, ChosenNamesResolveInTheirLibraries) {
  PluginRegistries registries;
  // /dev/null serves as both output streams, keeping the scan's messages out of the test output;
  // it is closed once the scan returns.
  FILE* quiet = std::fopen("/dev/null", "w");
  ASSERT_NE(quiet, nullptr);
  // The fixture directory makes the scan return 3, and the checks below find one entry each for
  // filters, audio filters and Fltk.
  ASSERT_EQ(registries.list_shared_exports(PLUGIN_FIXTURE_SELECTION_DIR, quiet, quiet), 3);
  std::fclose(quiet);
  const auto& filters = registries.entries(PluginKind::Filter);
  const auto& audio = registries.entries(PluginKind::AudioFilter);
  ASSERT_EQ(filters.size(), 1u);
  ASSERT_EQ(audio.size(), 1u);
  ASSERT_EQ(registries.entries(PluginKind::Fltk).size(), 1u);

  // Each chosen name is looked up with the prefix joined on: "green" twice resolves twice and
  // "missing" is skipped, so the results keep the choice order with the gaps closed.
  const auto found = resolve_chosen_plugins(filters, "filter_", {"green", "missing", "green"}, kMaxChosenPlugins);
  ASSERT_EQ(found.size(), 2u) << "each use resolves; unknown names are skipped";
  EXPECT_EQ(found[0].name, "filter_green");
  unsigned char pixel[4] = {10, 20, 30, 40};
  // The stored function is cast to the filter signature; on a one-pixel, four-byte buffer the
  // green filter writes 0, 255, 0 and leaves the fourth byte at 40.
  reinterpret_cast<FilterFn>(found[0].function)(1, 1, 4, pixel);
  EXPECT_EQ(pixel[0], 0);
  EXPECT_EQ(pixel[1], 255);
  EXPECT_EQ(pixel[2], 0);
  EXPECT_EQ(pixel[3], 40);
  // The last argument caps the count, so three choices with a limit of 2 yield 2.
  EXPECT_EQ(resolve_chosen_plugins(filters, "filter_", {"green", "green", "green"}, 2).size(), 2u) << "the limit";
  // Names are joined to the prefix passed in, so "mute" under "filter_" matches no audio entry.
  EXPECT_TRUE(resolve_chosen_plugins(audio, "filter_", {"mute"}, kMaxChosenPlugins).empty()) << "wrong prefix";

  const auto mute = resolve_chosen_plugins(audio, "audio_filter_", {"mute"}, kMaxChosenPlugins);
  ASSERT_EQ(mute.size(), 1u);
  int16_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // After the call every one of the eight samples in the block is zero.
  reinterpret_cast<AudioFilterFn>(mute[0].function)(4, 2, 0, 0, 16, block, 1.0);
  for (int16_t s : block) EXPECT_EQ(s, 0);

  // An entry whose library is not open resolves nothing.
  const std::vector<PluginEntry> closed = {{"filter_green", nullptr}};
  // An entry with a null library yields nothing even though its name matches.
  EXPECT_TRUE(resolve_chosen_plugins(closed, "filter_", {"green"}, kMaxChosenPlugins).empty());
}

}  // namespace
