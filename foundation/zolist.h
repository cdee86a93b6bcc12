// foundation/zolist.h
//
// A ring of ZoNodes linked through their own next and previous fields, with a cursor for
// walking it. The list never owns its nodes, and a node sits in at most one list at a time.
// Lists are not synchronised: the owner of a list locks it when threads share it.
#pragma once

#include <cstddef>

#include "foundation/zoobject.h"

class ZoList : public ZoObject {
public:
    ZoList() = default;
    ZoList(const ZoList&) = delete;
    ZoList& operator=(const ZoList&) = delete;
    // Unlinks every node still held, so none is left pointing into a list that is gone.
    ~ZoList() override;

    // The node becomes the new tail; a node already in a list is left where it is. Returns it.
    ZoNode* append(ZoNode* node);
    // Unlinks the node; a node that is in no list leaves the list unchanged (a node of another
    // list is removed through that list). The cursor is cleared when it stood on the node.
    // True when the node was unlinked.
    bool remove(ZoNode* node);

    // The head, which becomes the cursor; null for an empty list.
    ZoNode* first();
    // The node after the cursor, which becomes the cursor; null after the tail or without one.
    ZoNode* next();
    // The node at the 0-based index from the head, which becomes the cursor; null beyond the end.
    ZoNode* at(std::size_t index);

    ZoNode* head() const { return tail_ ? tail_->next_ : nullptr; }
    ZoNode* tail() const { return tail_; }
    std::size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

private:
    ZoNode* tail_ = nullptr;
    ZoNode* cursor_ = nullptr;
    std::size_t count_ = 0;
};
