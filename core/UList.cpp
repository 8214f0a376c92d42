/*
 * Keeps singly and doubly linked lists through two small pairs of link accessors, so the layout of
 * a record matters only there. Each insert sets the new element's own links first, then its
 * neighbours, then head, tail and count; each removal clears the links of what it takes out. The
 * single and double families share SLinkedList and the place of the next pointer, so lookups serve
 * both, but changes must stay within one family. Inserts don't check for membership, so an element
 * must not be in a list when it is added.
 */
#include "core/UList.h"

#include <cstring>

namespace {
// Links are read and written by copy: the offset need not be pointer-aligned.
void* Next(const SLinkedList* list, const void* e) {
    void* p;
    std::memcpy(&p, static_cast<const u8*>(e) + list->linkOffset, sizeof(p));
    return p;
}
void SetNext(const SLinkedList* list, void* e, void* next) {
    std::memcpy(static_cast<u8*>(e) + list->linkOffset, &next, sizeof(next));
}
// Meaningful only for records with room for two pointers at linkOffset; the single operations
// never write this second one.
void* Prev(const SLinkedList* list, const void* e) {
    void* p;
    std::memcpy(&p, static_cast<const u8*>(e) + list->linkOffset + sizeof(void*), sizeof(p));
    return p;
}
void SetPrev(const SLinkedList* list, void* e, void* prev) {
    std::memcpy(static_cast<u8*>(e) + list->linkOffset + sizeof(void*), &prev, sizeof(prev));
}
}  // namespace

namespace UList {

void Prepend(SLinkedList* list, void* element) {
    if (!list || !element) return;
    SetNext(list, element, list->head);
    list->head = element;
    if (!list->tail) list->tail = element;
    ++list->count;
}

void InsertAfter(SLinkedList* list, void* after, void* element) {
    if (!list || !after || !element) return;
    // The new element takes over the old successor before the predecessor is redirected; the other
    // way round, the rest of the chain would be lost.
    SetNext(list, element, Next(list, after));
    SetNext(list, after, element);
    if (list->tail == after) list->tail = element;
    ++list->count;
}

void Append(SLinkedList* list, void* element) {
    if (!list || !element) return;
    SetNext(list, element, nullptr);
    if (list->tail) SetNext(list, list->tail, element);
    else list->head = element;
    list->tail = element;
    ++list->count;
}

void* RemoveFirst(SLinkedList* list) {
    if (!list || !list->head) return nullptr;
    void* e = list->head;
    list->head = Next(list, e);
    if (!list->head) list->tail = nullptr;
    // A removed record keeps no pointer into the list it left.
    SetNext(list, e, nullptr);
    if (list->count) --list->count;
    return e;
}

bool Remove(SLinkedList* list, void* element) {
    if (!list || !element) return false;
    // There is no way back from an element, so the walk carries its predecessor; prev stays null
    // when the match is the head.
    void* prev = nullptr;
    for (void* e = list->head; e; prev = e, e = Next(list, e)) {
        if (e != element) continue;
        void* next = Next(list, e);
        if (prev) SetNext(list, prev, next);
        else list->head = next;
        // Removing the only element sets tail to null here, as prev is null, and head is already
        // null by then.
        if (list->tail == e) list->tail = prev;
        SetNext(list, e, nullptr);
        if (list->count) --list->count;
        return true;
    }
    return false;
}

void* RemoveLast(SLinkedList* list) {
    if (!list || !list->tail) return nullptr;
    void* e = list->tail;
    // Costs a full walk, since the new tail can only be found from the head.
    return Remove(list, e) ? e : nullptr;
}

void* GetItem(const SLinkedList* list, u32 index) {
    if (!list) return nullptr;
    void* e = list->head;
    // An index at or past the end runs off the chain and gives null.
    for (u32 i = 0; e && i < index; ++i) e = Next(list, e);
    return e;
}

i32 IndexOf(const SLinkedList* list, const void* element) {
    if (!list || !element) return -1;
    i32 i = 0;
    for (void* e = list->head; e; e = Next(list, e), ++i)
        if (e == element) return i;
    return -1;
}

bool Contains(const SLinkedList* list, const void* element) { return IndexOf(list, element) >= 0; }

void PrependDouble(SLinkedList* list, void* element) {
    if (!list || !element) return;
    SetNext(list, element, list->head);
    SetPrev(list, element, nullptr);
    if (list->head) SetPrev(list, list->head, element);
    else list->tail = element;
    list->head = element;
    ++list->count;
}

void AppendDouble(SLinkedList* list, void* element) {
    if (!list || !element) return;
    SetNext(list, element, nullptr);
    SetPrev(list, element, list->tail);
    if (list->tail) SetNext(list, list->tail, element);
    else list->head = element;
    list->tail = element;
    ++list->count;
}

bool RemoveDouble(SLinkedList* list, void* element) {
    if (!list || !element || !list->head || !list->tail || list->count == 0) return false;
    // The outer links of both ends must be null. If RemoveFirst took A from a double list A, B,
    // then B would still point back to A and every later removal would be refused here.
    if (Prev(list, list->head) || Next(list, list->tail)) return false;
    void* prev = Prev(list, element);
    void* next = Next(list, element);
    // Both neighbours, or the list's ends, must point back at the element. A record that isn't
    // linked has null links but is neither head nor tail, so it is refused without a walk and
    // nothing changes.
    if (prev ? Next(list, prev) != element : list->head != element) return false;
    if (next ? Prev(list, next) != element : list->tail != element) return false;
    if (prev) SetNext(list, prev, next);
    else list->head = next;
    if (next) SetPrev(list, next, prev);
    else list->tail = prev;
    SetNext(list, element, nullptr);
    SetPrev(list, element, nullptr);
    --list->count;
    return true;
}

void* RemoveFirstDouble(SLinkedList* list) {
    if (!list) return nullptr;
    void* e = list->head;
    // On an empty list e is null, which RemoveDouble refuses, so the answer is null.
    return RemoveDouble(list, e) ? e : nullptr;
}

void* RemoveLastDouble(SLinkedList* list) {
    if (!list) return nullptr;
    void* e = list->tail;
    return RemoveDouble(list, e) ? e : nullptr;
}

void* GetItemDouble(const SLinkedList* list, u32 index) { return GetItem(list, index); }
i32 IndexOfDouble(const SLinkedList* list, const void* element) { return IndexOf(list, element); }
bool ContainsDouble(const SLinkedList* list, const void* element) { return Contains(list, element); }

}  // namespace UList
