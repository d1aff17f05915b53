#include "collect/file_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>


namespace {

// Two names appended in the other order come out in byte order, bytes
// unsigned; equal ones in the order appended.
TEST(FileTableOrder, OrdersBytesAsUnsigned) {
  struct row {
    const char* a;
    const char* b;
    int expected;  // -1: a before b, 0: equal, +1: b before a
  };
  const row rows[] = {
      {"ABC", "ABC.ZIP", -1},     {"ABC.ZIP", "ABC", 1},
      {"ABC.ZIP", "ABC.ZIP", 0},  {"A.ZIP", "A1.ZIP", -1},
      {"AB.ZIP", "A_B.ZIP", -1},  {"README.TXT", "readme.txt", -1},
      {"ZZZ.ZIP", "\x80" "A", -1}, {"", "A", -1},
      {"", "", 0},                {"-", ".", -1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.a) + " vs " + r.b);
    file_table table;
    table.append(r.b, 2);
    table.append(r.a, 1);
    table.sort();
    const int first = r.expected < 0 ? 1 : 2;
    EXPECT_EQ(table.at(0).directory_number, first);
  }
}

class FileTable : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (int slot = 0; slot < table.count(); ++slot)
      result.push_back(table.at(slot).name);
    return result;
  }

  file_table table;
};

TEST_F(FileTable, SortsByNameKeepingEqualNamesInCollectionOrder) {
  table.append("B.ZIP", 1);
  table.append("A1.ZIP", 1);
  table.append("A.ZIP", 2);
  table.append("B.ZIP", 3);
  table.append("B.ZIP", 2);
  table.sort();
  EXPECT_EQ(names(), (std::vector<std::string>{"A.ZIP", "A1.ZIP", "B.ZIP",
                                               "B.ZIP", "B.ZIP"}));
  EXPECT_EQ(table.at(2).directory_number, 1);
  EXPECT_EQ(table.at(3).directory_number, 3);
  EXPECT_EQ(table.at(4).directory_number, 2);
}

// A sorted table with records appended behind it, some named like sorted
// ones, sorts again as one stable sort of all would: equal names keep
// their collection order.
TEST_F(FileTable, RecordsBehindASortedTableAreMergedInStably) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "E.ZIP"})
    table.append(name, 1);
  table.sort();
  table.append("F.ZIP", 2);
  table.append("B.ZIP", 3);
  table.append("A.ZIP", 4);
  table.append("E.ZIP", 5);
  table.append("B.ZIP", 6);
  table.sort();
  std::vector<std::pair<std::string, int>> records;
  for (int slot = 0; slot < table.count(); ++slot)
    records.emplace_back(table.at(slot).name,
                         table.at(slot).directory_number);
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
    table.append(name.c_str(), number);
    expected.emplace_back(name, number);
  };
  auto sorted_records = [&] {
    std::vector<std::pair<std::string, int>> records;
    for (int slot = 0; slot < table.count(); ++slot)
      records.emplace_back(table.at(slot).name,
                           table.at(slot).directory_number);
    return records;
  };
  auto by_name = [](const auto& a, const auto& b) { return a.first < b.first; };
  for (size_t i = 0; i < 200; ++i) add(i);
  table.sort();
  std::stable_sort(expected.begin(), expected.end(), by_name);
  EXPECT_EQ(sorted_records(), expected);
  for (size_t i = 200; i < 260; ++i) add(i);
  table.sort();
  std::stable_sort(expected.begin(), expected.end(), by_name);
  EXPECT_EQ(sorted_records(), expected);
}

TEST_F(FileTable, SortingEmptyOrSingleTableChangesNothing) {
  table.sort();
  EXPECT_EQ(table.count(), 0);
  table.append("ONLY.ZIP", 7);
  table.sort();
  EXPECT_EQ(names(), std::vector<std::string>{"ONLY.ZIP"});
}

TEST_F(FileTable, LooksUpEveryNameTheTableHolds) {
  for (const char* name : {"C.ZIP", "A.ZIP", "E.ZIP", "B.ZIP"})
    table.append(name, 1);
  table.sort();
  table.append("D.ZIP", 2);  // behind the sorted part

  EXPECT_FALSE(online_names(file_table()).contains("A.ZIP"));
  const online_names all_five(table);
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"})
    EXPECT_TRUE(all_five.contains(name)) << name;
  EXPECT_FALSE(all_five.contains("a.zip"));
  EXPECT_FALSE(all_five.contains(""));
}

// Against a plain scan: every prefix of a sorted table with runs of equal
// names, names alike in their first 8 bytes, every name in it and names
// before, between and after them.
TEST_F(FileTable, LookupFindsWhatAScanOfTheFirstSlotsFinds) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back(std::string(1, static_cast<char>('B' + i / 3)) + ".ZIP");
  for (const char* name : {"LONGNAME", "LONGNAME.ZIP", "LONGNAME.ZIP", "LONGNAMF.EXE"})
    names.push_back(name);
  for (const std::string& name : names) table.append(name.c_str(), 1);
  table.sort();
  std::vector<std::string> keys = {"", "A.ZIP", "B", "B.ZIP0", "\xff",
                                   "LONGNAM", "LONGNAME.ARC", "LONGNAME.ZIP0",
                                   "LONGNAMEZ"};
  for (const std::string& name : names) keys.push_back(name);
  for (int count = 0; count <= table.count(); ++count) {
    file_table first;
    for (int slot = 0; slot < count; ++slot) first.append(table.at(slot).name, 1);
    const online_names first_slots(first);
    for (const std::string& key : keys) {
      bool scanned = false;
      for (int slot = 0; slot < count; ++slot)
        scanned = scanned || key == table.at(slot).name;
      EXPECT_EQ(first_slots.contains(key.c_str()), scanned) << key << " " << count;
    }
  }
}

// A full table against a binary search of its sorted names: names that
// share all but their last bytes crowd the same stretch of slots.
TEST_F(FileTable, AFullTableIsLookedUpAsABinarySearchFindsIt) {
  std::vector<std::string> sorted;
  for (int i = 0; i < file_table_capacity; ++i) {
    const std::string name = "F" + std::to_string(i % 9000) + (i % 3 == 0 ? ".ZIP" : ".ARJ");
    table.append(name.c_str(), 1);
    sorted.push_back(name);
  }
  table.sort();
  std::sort(sorted.begin(), sorted.end());
  const online_names full(table);
  for (int i = 0; i < 12000; ++i) {
    for (const char* extension : {".ZIP", ".ARJ", ".EXE", ""}) {
      const std::string key = "F" + std::to_string(i) + extension;
      EXPECT_EQ(full.contains(key.c_str()),
                std::binary_search(sorted.begin(), sorted.end(), key))
          << key;
    }
  }
}

TEST_F(FileTable, RefusesAppendsBeyondCapacity) {
  for (int i = 0; i < file_table_capacity; ++i)
    ASSERT_TRUE(table.append("SAME.ZIP", 1));
  EXPECT_FALSE(table.append("MORE.ZIP", 1));
  EXPECT_FALSE(table.append("MORE.ZIP", 1));
  EXPECT_EQ(table.count(), file_table_capacity);
  EXPECT_EQ(table.left_out(), 2);
}

TEST_F(FileTable, StoresAtMostThirteenCharacters) {
  table.append("ABCDEFGHIJKLMNOP", 1);
  EXPECT_STREQ(table.at(0).name, "ABCDEFGHIJKLM");
}

}  // namespace
