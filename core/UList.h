#pragma once
// Intrusive linked lists: the elements are the caller's records carrying their links at a fixed
// offset; the list owns nothing. A doubly linked element keeps its previous pointer right after next.
// A null list or element makes every operation do nothing and answer null, false or -1.
#include "core/Types.h"

struct SLinkedList {
    void* head = nullptr;
    void* tail = nullptr;
    u32 linkOffset = 0;   // byte offset of the next pointer inside each element
    u32 count = 0;
};

namespace UList {
void Prepend(SLinkedList* list, void* element);
void InsertAfter(SLinkedList* list, void* after, void* element);
void Append(SLinkedList* list, void* element);
void* RemoveFirst(SLinkedList* list);
bool Remove(SLinkedList* list, void* element);      // walks from the head
void* RemoveLast(SLinkedList* list);
void* GetItem(const SLinkedList* list, u32 index);
i32 IndexOf(const SLinkedList* list, const void* element);
bool Contains(const SLinkedList* list, const void* element);

void PrependDouble(SLinkedList* list, void* element);
void AppendDouble(SLinkedList* list, void* element);
bool RemoveDouble(SLinkedList* list, void* element);   // refuses when the links around it disagree
void* RemoveFirstDouble(SLinkedList* list);
void* RemoveLastDouble(SLinkedList* list);
void* GetItemDouble(const SLinkedList* list, u32 index);
i32 IndexOfDouble(const SLinkedList* list, const void* element);
bool ContainsDouble(const SLinkedList* list, const void* element);
}  // namespace UList
