#include "core/UList.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// A record with its links in the middle, as callers embed them.
struct SNode {
    char name;
    u32 pad;
    SNode* next;
    SNode* prev;
};

SLinkedList MakeList() {
    SLinkedList list;
    list.linkOffset = offsetof(SNode, next);
    return list;
}

std::string Walk(const SLinkedList& list) {
    std::string s;
    for (u32 i = 0; auto* n = static_cast<SNode*>(UList::GetItem(&list, i)); ++i) s += n->name;
    return s;
}

TEST(List, SinglyLinked) {
    SNode a{'a', 0, nullptr, nullptr}, b = a, c = a, d = a, stray = a;
    b.name = 'b';
    c.name = 'c';
    d.name = 'd';
    stray.name = 'x';
    SLinkedList list = MakeList();
    UList::Append(&list, &b);
    UList::Prepend(&list, &a);
    UList::Append(&list, &d);
    UList::InsertAfter(&list, &b, &c);
    EXPECT_EQ(Walk(list), "abcd");
    EXPECT_EQ(list.count, 4u);
    EXPECT_EQ(UList::IndexOf(&list, &c), 2);
    EXPECT_EQ(UList::IndexOf(&list, &stray), -1);
    EXPECT_FALSE(UList::Remove(&list, &stray));
    EXPECT_EQ(list.count, 4u);
    EXPECT_EQ(UList::RemoveLast(&list), &d);
    EXPECT_EQ(list.tail, &c);
    EXPECT_EQ(d.next, nullptr);
    UList::InsertAfter(&list, &c, &d);
    EXPECT_EQ(list.tail, &d);
    // Removing the tail of three makes the middle one the tail.
    UList::Remove(&list, &a);
    EXPECT_TRUE(UList::Remove(&list, &d));
    EXPECT_EQ(list.tail, &c);
    EXPECT_EQ(Walk(list), "bc");
    EXPECT_EQ(UList::RemoveFirst(&list), &b);
    EXPECT_EQ(UList::RemoveFirst(&list), &c);
    EXPECT_EQ(UList::RemoveFirst(&list), nullptr);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0u);
    UList::Prepend(&list, &a);
    EXPECT_EQ(list.tail, &a);
    EXPECT_TRUE(UList::Contains(&list, &a));
    UList::Append(nullptr, &a);
    UList::Append(&list, nullptr);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(UList::GetItem(&list, 5), nullptr);
}

TEST(List, DoublyLinkedChecksItsNeighbours) {
    SNode a{'a', 0, nullptr, nullptr}, b = a, c = a, stray = a;
    b.name = 'b';
    c.name = 'c';
    stray.name = 'x';
    SLinkedList list = MakeList();
    UList::AppendDouble(&list, &b);
    UList::PrependDouble(&list, &a);
    UList::AppendDouble(&list, &c);
    EXPECT_EQ(Walk(list), "abc");
    EXPECT_EQ(c.prev, &b);
    EXPECT_EQ(a.prev, nullptr);
    EXPECT_FALSE(UList::RemoveDouble(&list, &stray));
    // A neighbour that does not point back refuses the removal and changes nothing.
    b.prev = &stray;
    EXPECT_FALSE(UList::RemoveDouble(&list, &b));
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(a.next, &b);
    b.prev = &a;
    EXPECT_TRUE(UList::RemoveDouble(&list, &b));
    EXPECT_EQ(a.next, &c);
    EXPECT_EQ(c.prev, &a);
    EXPECT_EQ(b.next, nullptr);
    EXPECT_EQ(b.prev, nullptr);
    EXPECT_EQ(UList::IndexOfDouble(&list, &c), 1);
    EXPECT_EQ(UList::RemoveLastDouble(&list), &c);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(UList::RemoveFirstDouble(&list), &a);
    EXPECT_EQ(UList::RemoveFirstDouble(&list), nullptr);
    EXPECT_FALSE(UList::ContainsDouble(&list, &a));
    EXPECT_EQ(UList::GetItemDouble(&list, 0), nullptr);
}

}  // namespace
