#include "collect/file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "temp_drive.h"

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareNames, OrdersBytesAsUnsigned) {
  struct row {
    const char* a;
    const char* b;
    int expected;
  };
  const row rows[] = {
      {"ABC", "ABC.ZIP", -1},     {"ABC.ZIP", "ABC", 1},
      {"ABC.ZIP", "ABC.ZIP", 0},  {"A.ZIP", "A1.ZIP", -1},
      {"AB.ZIP", "A_B.ZIP", -1},  {"README.TXT", "readme.txt", -1},
      {"ZZZ.ZIP", "\x80" "A", -1}, {"", "A", -1},
      {"", "", 0},                {"-", ".", -1},
  };
  for (const row& r : rows)
    EXPECT_EQ(sign(compare_names(r.a, r.b)), r.expected) << r.a << " vs " << r.b;
}

class FileTable : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (int slot = 0; slot < run.file_count; ++slot)
      result.push_back(run.file_table[slot]->name);
    return result;
  }

  temp_drive drive;
  run_state run{drive.dos()};
};

TEST_F(FileTable, SortsByNameKeepingEqualNamesInCollectionOrder) {
  append_file_record(run, "B.ZIP", 1);
  append_file_record(run, "A1.ZIP", 1);
  append_file_record(run, "A.ZIP", 2);
  append_file_record(run, "B.ZIP", 3);
  append_file_record(run, "B.ZIP", 2);
  sort_file_table(run);
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ZIP", "A1.ZIP", "B.ZIP",
                                               "B.ZIP", "B.ZIP"}));
  EXPECT_EQ(run.file_table[2]->directory_number, 1);
  EXPECT_EQ(run.file_table[3]->directory_number, 3);
  EXPECT_EQ(run.file_table[4]->directory_number, 2);
}

// As after the offline pass: a sorted table with unsorted records behind
// it, some named like sorted ones; equal names keep their collection order.
TEST_F(FileTable, RecordsBehindASortedTableAreMergedInStably) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "E.ZIP"})
    append_file_record(run, name, 1);
  sort_file_table(run);
  append_file_record(run, "F.ZIP", 2);
  append_file_record(run, "B.ZIP", 3);
  append_file_record(run, "A.ZIP", 4);
  append_file_record(run, "E.ZIP", 5);
  append_file_record(run, "B.ZIP", 6);
  sort_file_table(run);
  std::vector<std::pair<std::string, int>> records;
  for (int slot = 0; slot < run.file_count; ++slot)
    records.emplace_back(run.file_table[slot]->name,
                         run.file_table[slot]->directory_number);
  EXPECT_EQ(records, (std::vector<std::pair<std::string, int>>{
                         {"A.ZIP", 1}, {"A.ZIP", 4}, {"B.ZIP", 1}, {"B.ZIP", 3},
                         {"B.ZIP", 6}, {"C.ZIP", 1}, {"E.ZIP", 1}, {"E.ZIP", 5},
                         {"F.ZIP", 2}}));
}

// Names alike in their first 8 bytes or shorter, bytes from 0x80 up and
// many equal names, each sort against a stable sort of the same names.
TEST_F(FileTable, SortsAsAStableSortOfTheNamesWould) {
  const std::vector<std::string> pool = {
      "",         "A",         "ABCDEFG",   "ABCDEFGH",  "ABCDEFGHI",
      "ABCDEFGH.ZIP", "ABCDEFGH.EXE", "ABCDEFG.ZIP", "\x80",  "\xff\xff",
      "ABCDEFGHIJKLM", "ABCDEFGHIJKLL", "a", "ZZZ.ZIP", "ABCDEFG\xe9"};
  std::vector<std::pair<std::string, int>> expected;
  auto add = [&](size_t i) {
    const std::string& name = pool[(i * 7 + i / 5) % pool.size()];
    const int number = static_cast<int>(i) + 1;
    append_file_record(run, name.c_str(), number);
    expected.emplace_back(name, number);
  };
  auto sorted_records = [&] {
    std::vector<std::pair<std::string, int>> records;
    for (int slot = 0; slot < run.file_count; ++slot)
      records.emplace_back(run.file_table[slot]->name,
                           run.file_table[slot]->directory_number);
    return records;
  };
  auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (size_t i = 0; i < 200; ++i) add(i);
  sort_file_table(run);
  std::stable_sort(expected.begin(), expected.end(), by_name);
  EXPECT_EQ(sorted_records(), expected);
  for (size_t i = 200; i < 260; ++i) add(i);
  sort_file_table(run);
  std::stable_sort(expected.begin(), expected.end(), by_name);
  EXPECT_EQ(sorted_records(), expected);
}

TEST_F(FileTable, SortingEmptyOrSingleTableChangesNothing) {
  sort_file_table(run);
  EXPECT_EQ(run.file_count, 0);
  append_file_record(run, "ONLY.ZIP", 7);
  sort_file_table(run);
  EXPECT_EQ(names(), std::vector<std::string>{"ONLY.ZIP"});
}

TEST_F(FileTable, LooksUpOnlyTheFirstSlots) {
  for (const char* name : {"C.ZIP", "A.ZIP", "E.ZIP", "B.ZIP"})
    append_file_record(run, name, 1);
  sort_file_table(run);
  append_file_record(run, "D.ZIP", 2);  // behind the sorted part

  EXPECT_FALSE(is_online(online_names(run, 0), "A.ZIP"));
  const online_names first_four(run, 4);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "E.ZIP"})
    EXPECT_TRUE(is_online(first_four, name)) << name;
  EXPECT_FALSE(is_online(first_four, "D.ZIP"));
  EXPECT_FALSE(is_online(first_four, "a.zip"));
  EXPECT_FALSE(is_online(first_four, ""));
}

// Against a plain scan: every prefix of a sorted table with runs of equal
// names, names alike in their first 8 bytes, every name in it and names
// before, between and after them.
TEST_F(FileTable, LookupFindsWhatAScanOfTheFirstSlotsFinds) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(std::string(1, static_cast<char>('B' + i / 3)) + ".ZIP");
  for (const char* name : {"LONGNAME", "LONGNAME.ZIP", "LONGNAME.ZIP", "LONGNAMF.EXE"})
    names.push_back(name);
  for (const std::string& name : names) append_file_record(run, name.c_str(), 1);
  sort_file_table(run);
  std::vector<std::string> keys = {"", "A.ZIP", "B", "B.ZIP0", "\xff",
                                   "LONGNAM", "LONGNAME.ARC", "LONGNAME.ZIP0",
                                   "LONGNAMEZ"};
  for (const std::string& name : names) keys.push_back(name);
  for (int count = 0; count <= run.file_count; ++count) {
    const online_names first_slots(run, count);
    for (const std::string& key : keys) {
      bool scanned = false;
      for (int slot = 0; slot < count; ++slot)
        scanned = scanned || key == run.file_table[slot]->name;
      EXPECT_EQ(is_online(first_slots, key.c_str()), scanned) << key << " " << count;
    }
  }
}

// A full table against a binary search of its sorted names: names that
// share all but their last bytes crowd the same stretch of slots.
TEST_F(FileTable, AFullTableIsLookedUpAsABinarySearchFindsIt) {
  std::vector<std::string> sorted;
  for (int i = 0; i < file_table_capacity; ++i) {
    const std::string name = "F" + std::to_string(i % 9000) + (i % 3 == 0 ? ".ZIP" : ".ARJ");
    append_file_record(run, name.c_str(), 1);
    sorted.push_back(name);
  }
  sort_file_table(run);
  std::sort(sorted.begin(), sorted.end());
  const online_names full(run, run.file_count);
  for (int i = 0; i < 12000; ++i) {
    for (const char* extension : {".ZIP", ".ARJ", ".EXE", ""}) {
      const std::string key = "F" + std::to_string(i) + extension;
      EXPECT_EQ(is_online(full, key.c_str()),
                std::binary_search(sorted.begin(), sorted.end(), key))
          << key;
    }
  }
}

TEST_F(FileTable, RefusesAppendsBeyondCapacity) {
  for (int i = 0; i < file_table_capacity; ++i)
    ASSERT_TRUE(append_file_record(run, "SAME.ZIP", 1));
  EXPECT_FALSE(run.incomplete);
  EXPECT_FALSE(append_file_record(run, "MORE.ZIP", 1));
  EXPECT_FALSE(append_file_record(run, "MORE.ZIP", 1));
  EXPECT_EQ(run.file_count, file_table_capacity);
  EXPECT_EQ(run.files_left_out, 2);
  EXPECT_TRUE(run.incomplete);
}

TEST_F(FileTable, StoresAtMostThirteenCharacters) {
  append_file_record(run, "ABCDEFGHIJKLMNOP", 1);
  EXPECT_STREQ(run.file_table[0]->name, "ABCDEFGHIJKLM");
}

}  // namespace
