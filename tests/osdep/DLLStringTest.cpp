// SPDX-License-Identifier: MIT
#include "osdep/DLLString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "osdep/DLLVector.h"
#include "osdep/Exception.h"
#include "osdep/TaskAlloc.h"
#include "osdep/WChar.h"
#include "osdep/testing/FailAllocation.h"

namespace tl::kestrel {
namespace {

using WText = std::basic_string<WChar>;

using testing::AllocationFailureScope;

// Copies by range, so an embedded zero unit would count, and gives a type that the test macros can
// compare.
WText Text(const DLLWString& s) { return WText(s.begin(), s.end()); }

// Narrow text of `n` characters cycling through the alphabet.
std::string Letters(std::size_t n) {
  // After 'z' the text starts again at 'a', so Letters(28) ends in "zab". Neighbouring characters
  // differ, which makes a shifted or truncated copy show up in a comparison.
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(TaskAllocTest, RefusalRaisesBadAllocationAndTheSeamDisarms) {
  {
    AllocationFailureScope refuse(1);
    try {
      TaskAlloc(16);
      FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
      EXPECT_STREQ("bad allocation", e.what());
    }
  }
  void* block = TaskAlloc(16);  // the seam refused one call only
  ASSERT_NE(nullptr, block);
  block = TaskRealloc(block, 4096);
  ASSERT_NE(nullptr, block);
  TaskFree(block);
  TaskFree(nullptr);
}

TEST(TaskAllocTest, SeamCountsAllocationsAndReallocations) {
  void* block = TaskAlloc(8);
  {
    // Counting starts when the scope is created, so the TaskAlloc above does not use up a call.
    AllocationFailureScope refuse(2);  // the second call from here
    block = TaskRealloc(block, 16);    // first: allowed
    // The refused call returns null without throwing, and the old block stays valid. Its result is
    // therefore not assigned to block, which would lose the only pointer to free.
    EXPECT_EQ(nullptr, TaskReallocNoThrow(block, 32));
    EXPECT_NE(nullptr, block);
  }
  TaskFree(block);
}

TEST(TaskAllocTest, FailedReallocationKeepsTheBlock) {
  char* block = static_cast<char*>(TaskAlloc(4));
  // Four bytes include the terminator, which the string comparison below relies on.
  std::memcpy(block, "abc", 4);
  {
    AllocationFailureScope refuse(1);
    // The block still belongs to the caller after the throw: its contents must be intact, and it
    // is freed at the end as usual.
    EXPECT_THROW(TaskRealloc(block, 1 << 20), std::bad_alloc);
  }
  EXPECT_STREQ("abc", block);
  TaskFree(block);
}

TEST(DLLStringTest, ConstructionAllocatesExactly) {
  // An empty string reports capacity 0 and still returns a readable, terminated text. Capacity
  // leaves out the terminator, so "hello" has 5 and not 6.
  DLLString empty;
  EXPECT_EQ(0u, empty.length());
  EXPECT_TRUE(empty.empty());
  EXPECT_STREQ("", empty.c_str());
  EXPECT_EQ(0u, empty.capacity());

  DLLString null(static_cast<const char*>(nullptr));
  EXPECT_STREQ("", null.c_str());
  EXPECT_EQ(0u, null.capacity());
  // A bare nullptr must also compile and mean an empty string, where the case above names the
  // pointer type with a cast.
  DLLString literalNull(nullptr);
  EXPECT_STREQ("", literalNull.c_str());
  EXPECT_EQ(0u, literalNull.capacity());

  DLLString hello("hello");
  EXPECT_EQ(5u, hello.length());
  EXPECT_EQ(5u, hello.capacity());
  EXPECT_FALSE(hello.empty());

  // The append makes 11 characters and grows the buffer to 22; the copy must get 11 and a buffer
  // of its own.
  hello += DLLString(" world");  // spare room from growth is not copied
  ASSERT_GT(hello.capacity(), hello.length());
  DLLString copy(hello);
  EXPECT_STREQ("hello world", copy.c_str());
  EXPECT_EQ(11u, copy.capacity());
  EXPECT_NE(hello.c_str(), copy.c_str());

  const char bytes[] = {'a', '\0', 'b'};
  // The range form counts the embedded zero, so the length is 3. The bytes are compared with
  // memcmp because a C string comparison would stop at that zero, and the terminator follows at
  // index 3.
  DLLString range(bytes, bytes + 3);
  EXPECT_EQ(3u, range.length());
  EXPECT_EQ(0, std::memcmp(bytes, range.c_str(), 3));
  EXPECT_EQ('\0', range.c_str()[3]);
}

// Start from a string of capacity 15 and assign texts of other lengths.
TEST(DLLStringTest, AssignmentKeepsGrowsOrShrinksTheBuffer) {
  // The buffer stays when the text fits and twice its length is not below the capacity; otherwise
  // it is replaced by an exact one. Length 7 gives 14, below 15, so the capacity becomes 7, and
  // length 0 goes down to 0.
  struct Row {
    std::size_t length;
    std::size_t capacity;
  } rows[] = {
      {10, 15},            // fits, more than half used: kept
      {15, 15},            // exactly full: kept
      {8, 15},             // twice 8 is not below 15: kept
      {7, 7},              // less than half used: shrunk to exact
      {3, 3},   {16, 16},  // too small: grown to exact
      {0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.length);
    std::string source = Letters(row.length);
    DLLString target(Letters(15).c_str());
    ASSERT_EQ(15u, target.capacity());
    target = source.c_str();
    EXPECT_EQ(row.capacity, target.capacity());
    EXPECT_EQ(source, target.c_str());

    // Assignment from another string must follow the same rule as assignment from a plain pointer.
    DLLString other(source.c_str());
    DLLString target2(Letters(15).c_str());
    target2 = other;
    EXPECT_EQ(row.capacity, target2.capacity());
    EXPECT_EQ(source, target2.c_str());
  }
}

TEST(DLLStringTest, AssignmentFromItselfOrItsOwnTail) {
  DLLString s("abcdefghij");
  const char* before = s.c_str();
  const DLLString& self = s;
  s = self;
  // The source is the string's own buffer. Ten characters fit a capacity of ten, so the buffer is
  // kept and its address does not change.
  s = s.c_str();
  EXPECT_EQ(before, s.c_str());
  EXPECT_STREQ("abcdefghij", s.c_str());

  // Twice 4 is below the capacity of 10, so this assignment shrinks the buffer. The tail has to be
  // copied out before the old block is freed, or the source would dangle.
  s = s.c_str() + 6;  // "ghij": a tail of the string's own buffer
  EXPECT_STREQ("ghij", s.c_str());
  EXPECT_EQ(4u, s.length());
  EXPECT_EQ(4u, s.capacity());
}

TEST(DLLStringTest, FailedAssignmentKeepsTheOldBuffer) {
  DLLString target("short");
  const char* before = target.c_str();
  std::string longer = Letters(100);
  {
    // A hundred characters do not fit five, so the assignment must allocate, and that one call is
    // refused. The old buffer may be released only once the new one exists.
    AllocationFailureScope refuse(1);
    try {
      target = longer.c_str();
      FAIL() << "no exception";
    } catch (const std::bad_alloc& e) {
      EXPECT_STREQ("bad allocation", e.what());
    }
  }
  EXPECT_EQ(before, target.c_str());
  EXPECT_STREQ("short", target.c_str());
  EXPECT_EQ(5u, target.capacity());
  target = longer.c_str();  // and it still works afterwards
  EXPECT_EQ(longer, target.c_str());
}

// Growth asks for twice the new length, not twice the old capacity: 5 characters give 10, the next
// 5 fill that exactly, and the eleventh gives 22.
TEST(DLLStringTest, AppendGrowsToTwiceTheNewLength) {
  DLLString s;
  s += DLLString("abcde");
  EXPECT_EQ(10u, s.capacity());
  EXPECT_STREQ("abcde", s.c_str());
  const char* before = s.c_str();
  s += DLLString("fghij");  // fits: no move
  EXPECT_EQ(before, s.c_str());
  EXPECT_EQ(10u, s.capacity());
  s += DLLString("k");
  EXPECT_EQ(22u, s.capacity());
  EXPECT_STREQ("abcdefghijk", s.c_str());
  s += DLLString();
  EXPECT_STREQ("abcdefghijk", s.c_str());
}

TEST(DLLStringTest, RefusedDoubledGrowthFallsBackToExactSize) {
  DLLString s;
  DLLString five("abcde");
  {
    // The append first asks for 10 and is refused, then asks for exactly 5 and gets it. The piece
    // to append was built before the scope, so its allocation is not the one refused.
    AllocationFailureScope refuse(1);  // only the doubled reallocation
    s += five;
  }
  EXPECT_EQ(5u, s.capacity());
  EXPECT_STREQ("abcde", s.c_str());

  DLLString piece("xyz");
  {
    // Refuses two calls in a row, starting with the first. Five and three characters make 8, so
    // the attempts for 16 and for 8 both fail, and the string must keep its text and length.
    AllocationFailureScope refuse(1, 2);  // doubled and exact
    EXPECT_THROW(s += piece, std::bad_alloc);
  }
  EXPECT_STREQ("abcde", s.c_str());
  EXPECT_EQ(5u, s.length());
}

TEST(DLLStringTest, AppendingItselfDoublesTheText) {
  DLLString s("abc");
  // Capacity 3 cannot hold 6 characters, so the buffer grows to 12 and may move while it is also
  // the source. A source pointer taken before the move would dangle.
  s += s;
  EXPECT_STREQ("abcabc", s.c_str());
  // Twelve characters fit the capacity of 12 exactly, so this append takes the path without
  // growth.
  s += s;  // again, now with room to spare before the move
  EXPECT_STREQ("abcabcabcabc", s.c_str());
  EXPECT_EQ(12u, s.length());
}

TEST(DLLStringTest, LongAppendSequenceMatchesStdString) {
  DLLString s;
  std::string expected;
  DLLString one("x");
  DLLString block(Letters(64).c_str());
  // Mixes 286 blocks of 64 with 1714 single characters, 20018 in all, so that appends which fit
  // and appends which grow the buffer alternate over many sizes.
  for (int i = 0; i < 2000; ++i) {
    if (i % 7 == 0) {
      s += block;
      expected += Letters(64);
    } else {
      s += one;
      expected += 'x';
    }
  }
  ASSERT_EQ(expected.size(), s.length());
  EXPECT_EQ(expected, s.c_str());
  EXPECT_LE(s.length(), s.capacity());
}

TEST(DLLWStringTest, ConstructionForms) {
  DLLWString empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(0u, empty.capacity());
  EXPECT_EQ(WChar(), *empty.c_str());

  DLLWString null(static_cast<const WChar*>(nullptr));
  EXPECT_TRUE(null.empty());
  DLLWString literalNull(nullptr);
  EXPECT_TRUE(literalNull.empty());
  EXPECT_EQ(0u, literalNull.capacity());

  DLLWString text(TL_W("path\\file"));
  EXPECT_EQ(TL_W("path\\file"), Text(text));
  EXPECT_EQ(9u, text.capacity());

  DLLWString range(text.begin() + 5, text.end());
  EXPECT_EQ(TL_W("file"), Text(range));
  EXPECT_EQ(4u, range.capacity());
  // The position at end() must be readable and hold the terminator.
  EXPECT_EQ(WChar(), *range.end());

  DLLWString filled(3, WChar('z'));
  EXPECT_EQ(TL_W("zzz"), Text(filled));
  EXPECT_EQ(3u, filled.capacity());
  EXPECT_TRUE(DLLWString(0, WChar('z')).empty());

  // Joining allocates exactly, 9 + 4 = 13, where appending with += would leave spare room.
  DLLWString both = text + range;
  EXPECT_EQ(TL_W("path\\filefile"), Text(both));
  EXPECT_EQ(13u, both.capacity());
  EXPECT_EQ(TL_W("file"), Text(DLLWString() + range));

  // A range whose end lies before its start must be rejected; its length would otherwise wrap to a
  // huge unsigned value.
  EXPECT_THROW(DLLWString(text.end(), text.begin()), exception::InvalidArgument);
}

TEST(DLLWStringTest, AssignmentAndGrowthRules) {
  DLLWString s(15, WChar('a'));
  // The wide string follows the narrow one's rule: 10 of 15 keeps the buffer, 3 shrinks it to 3,
  // and 16 grows it to exactly 16.
  s = DLLWString(10, WChar('b'));
  EXPECT_EQ(15u, s.capacity());
  s = DLLWString(3, WChar('c'));
  EXPECT_EQ(3u, s.capacity());
  EXPECT_EQ(TL_W("ccc"), Text(s));
  s = DLLWString(16, WChar('d'));
  EXPECT_EQ(16u, s.capacity());

  DLLWString t;
  t.append(5, WChar('e'));
  EXPECT_EQ(10u, t.capacity());
  EXPECT_EQ(TL_W("eeeee"), Text(t));
  // Ten units fill the capacity of 10, so nothing grows here; the single unit after it makes 11
  // and gives 22.
  t += t;
  EXPECT_EQ(TL_W("eeeeeeeeee"), Text(t));
  t += DLLWString(TL_W("f"));
  EXPECT_EQ(22u, t.capacity());
  {
    DLLWString u;
    // With the doubled request for 10 refused, append settles for exactly 5, as += does.
    AllocationFailureScope refuse(1);
    u.append(5, WChar('g'));
    EXPECT_EQ(5u, u.capacity());
  }
  {
    DLLWString u(TL_W("keep"));
    DLLWString longer(TL_W("much longer text"));
    // Both strings are built before the seam is armed, so the refusal hits the assignment itself.
    AllocationFailureScope refuse(1);
    EXPECT_THROW(u = longer, std::bad_alloc);
    EXPECT_EQ(TL_W("keep"), Text(u));
  }
}

TEST(DLLWStringTest, SubstrAndFind) {
  const DLLWString s(TL_W("a\\b\\c"));
  constexpr std::size_t npos = DLLWString::npos;
  // The backslashes stand at 1 and 3 of five units. The start position is included in the search,
  // and a start at or beyond the length finds nothing, even npos itself.
  struct FindRow {
    WChar unit;
    std::size_t from;
    std::size_t expected;
  } finds[] = {
      {'\\', 0, 1},    {'\\', 1, 1},      {'\\', 2, 3},
      {'\\', 4, npos}, {'c', 4, 4},       {'c', 5, npos},  // from equal to the length
      {'x', 0, npos},  {'a', npos, npos},
  };
  for (const FindRow& row : finds) {
    SCOPED_TRACE(row.from);
    EXPECT_EQ(row.expected, s.find(row.unit, row.from));
  }
  // The count is cut to what remains, so 100 from position 2 gives three units. A position equal
  // to the length, 5, is valid and gives an empty string; only 6 throws, below.
  struct SubstrRow {
    std::size_t position;
    std::size_t count;
    const WChar* expected;
  } substrs[] = {
      {0, npos, TL_W("a\\b\\c")}, {2, npos, TL_W("b\\c")}, {2, 1, TL_W("b")},
      {2, 100, TL_W("b\\c")},     {5, npos, TL_W("")},     {0, 0, TL_W("")},
  };
  for (const SubstrRow& row : substrs) {
    SCOPED_TRACE(row.position);
    DLLWString part = s.substr(row.position, row.count);
    EXPECT_EQ(WText(row.expected), Text(part));
    EXPECT_EQ(part.length(), part.capacity());
  }
  EXPECT_THROW(s.substr(6), exception::OutOfRange);
}

TEST(DLLVectorTest, PushBackGrowsZeroOneThreeSeven) {
  DLLVector<DLLWString> v;
  EXPECT_EQ(0u, v.size());
  EXPECT_EQ(0u, v.capacity());
  EXPECT_EQ(nullptr, v.begin());
  // A full vector grows to twice its capacity plus one: 0, 1, 3, 7, 15.
  const std::size_t expected[] = {1, 3, 3, 7, 7, 7, 7, 15};
  for (std::size_t i = 0; i < 8; ++i) {
    // Element i has i + 1 units, so the lengths 1 to 8 add up to the 36 checked below.
    v.push_back(DLLWString(i + 1, WChar('a' + i)));
    EXPECT_EQ(i + 1, v.size());
    EXPECT_EQ(expected[i], v.capacity());
  }
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(DLLWString(i + 1, WChar('a' + i)).c_str()[0], v[i][0]);
  std::size_t total = 0;
  for (const DLLWString& s : v) total += s.length();
  EXPECT_EQ(36u, total);

  // The constructor argument reserves room and creates no elements, so the first push_back leaves
  // the capacity at 4.
  DLLVector<DLLWString> reserved(4);
  EXPECT_EQ(4u, reserved.capacity());
  reserved.push_back(DLLWString(TL_W("x")));
  EXPECT_EQ(4u, reserved.capacity());
  reserved.swap(v);
  EXPECT_EQ(8u, reserved.size());
  EXPECT_EQ(1u, v.size());
  EXPECT_EQ(TL_W("x"), Text(v[0]));
}

TEST(DLLVectorTest, PushBackOfOwnElementWhileGrowing) {
  DLLVector<DLLWString> v;
  v.push_back(DLLWString(TL_W("first")));
  v.push_back(v[0]);  // full: v[0] is copied while the old block still lives
  // The capacity is 3 by now, so this own element is copied without a new block.
  v.push_back(v[1]);
  ASSERT_EQ(3u, v.size());
  for (const DLLWString& s : v) EXPECT_EQ(TL_W("first"), Text(s));
}

// Refuse each allocation of a growing push_back in turn: the block, each
// element copy, the new element. The vector must stay as it was.
TEST(DLLVectorTest, FailedPushBackLeavesTheVectorUnchanged) {
  // Growing from three elements takes five allocations: one for the block, three for the copies
  // and one for the new element. Each value of n makes a different one fail.
  for (std::uint32_t n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    DLLVector<DLLWString> v;
    for (const WChar* text : {TL_W("one"), TL_W("two"), TL_W("three")})
      v.push_back(DLLWString(text));
    ASSERT_EQ(3u, v.capacity());
    const DLLWString* block = v.begin();
    DLLWString extra(TL_W("four"));
    {
      AllocationFailureScope refuse(n);
      try {
        v.push_back(extra);
        FAIL() << "no exception";
      } catch (const std::bad_alloc& e) {
        EXPECT_STREQ("bad allocation", e.what());
      }
    }
    // The same address shows that the old block is still in use, so the new one must not replace
    // it until every copy has succeeded.
    EXPECT_EQ(block, v.begin());
    EXPECT_EQ(3u, v.size());
    EXPECT_EQ(3u, v.capacity());
    EXPECT_EQ(TL_W("three"), Text(v[2]));
  }
  // With capacity to spare, only the element copy can fail.
  DLLVector<DLLWString> v(2);
  v.push_back(DLLWString(TL_W("a")));
  {
    AllocationFailureScope refuse(1);
    // One of two places is taken, so no block is allocated and the refused call is the copy of the
    // string. The size may go up only after that copy succeeds.
    EXPECT_THROW(v.push_back(v[0]), std::bad_alloc);
  }
  EXPECT_EQ(1u, v.size());
}

}  // namespace
}  // namespace tl::kestrel
