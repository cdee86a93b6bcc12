// foundation/zolist.cpp
//
// The node ring. A node in a list always has both links set (a lone node points at itself), and
// a node in no list has neither, which is how remove() tells a stranger from a member without
// walking the ring.
#include "foundation/zolist.h"

ZoList::~ZoList()
{
    while (tail_)
        remove(tail_);
}

ZoNode* ZoList::append(ZoNode* node)
{
    if (!node || node->next_)
        return node;
    if (!tail_) {
        node->next_ = node;
        node->previous_ = node;
    } else {
        ZoNode* head = tail_->next_;
        node->next_ = head;
        node->previous_ = tail_;
        tail_->next_ = node;
        head->previous_ = node;
    }
    tail_ = node;
    ++count_;
    return node;
}

bool ZoList::remove(ZoNode* node)
{
    if (!node || !node->next_ || !tail_)
        return false;
    if (cursor_ == node)
        cursor_ = nullptr;
    if (node->next_ == node) {
        tail_ = nullptr;
    } else {
        node->previous_->next_ = node->next_;
        node->next_->previous_ = node->previous_;
        if (tail_ == node)
            tail_ = node->previous_;
    }
    node->next_ = nullptr;
    node->previous_ = nullptr;
    --count_;
    return true;
}

ZoNode* ZoList::first()
{
    cursor_ = head();
    return cursor_;
}

ZoNode* ZoList::next()
{
    if (!cursor_ || cursor_ == tail_) {
        cursor_ = nullptr;
        return nullptr;
    }
    cursor_ = cursor_->next_;
    return cursor_;
}

ZoNode* ZoList::at(std::size_t index)
{
    if (index >= count_) {
        cursor_ = nullptr;
        return nullptr;
    }
    ZoNode* node = head();
    while (index-- > 0)
        node = node->next_;
    cursor_ = node;
    return node;
}
