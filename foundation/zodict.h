// foundation/zodict.h
//
// The keyword-value dictionary searched in insertion order, its associations, and the bit set
// that marks entries (the connection-string parser marks the attributes it used). Keys and
// values are owned copies, so a dictionary never points into the text it was filled from.
// Case-insensitive lookups fold single-byte characters through the ANSI code page and compare
// multi-byte characters exactly. Lookups go through a hash of the keys, so filling a dictionary
// of n keys costs n steps, not n * n. Values may be secrets (a password of a connection
// string): an association overwrites its key and value before their memory is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/zoobject.h"

class ZoAssociation : public ZoObject {
public:
    virtual bool keyEquals(std::string_view key) const = 0;
    virtual bool keyEqualsNoCase(std::string_view key) const = 0;
    virtual const std::string& key() const = 0;
    virtual const std::string& value() const = 0;
    virtual void setValue(std::string_view value) = 0;
    // Overwrites and empties key and value (the dictionary's clear and removeAt do this before
    // destroying).
    virtual void deleteContents() = 0;

    // The other association's key test applied to this key.
    bool equals(const ZoAssociation& other) const { return other.keyEquals(key()); }
    bool equalsNoCase(const ZoAssociation& other) const { return other.keyEqualsNoCase(key()); }
};

class ZoSubPtrKey : public ZoAssociation {
public:
    ZoSubPtrKey(std::string_view key, std::string_view value) : key_(key), value_(value) {}
    ZoSubPtrKey(const ZoSubPtrKey&) = delete;
    ZoSubPtrKey& operator=(const ZoSubPtrKey&) = delete;
    ~ZoSubPtrKey() override { deleteContents(); }

    bool keyEquals(std::string_view key) const override { return key_ == key; }
    bool keyEqualsNoCase(std::string_view key) const override;
    const std::string& key() const override { return key_; }
    const std::string& value() const override { return value_; }
    // The old value is overwritten in place (its buffer, or the string's own inline bytes)
    // before the new one is stored.
    void setValue(std::string_view value) override;
    void deleteContents() override;

private:
    std::string key_;
    std::string value_;
};

class ZoSeqDictionary : public ZoObject {
public:
    explicit ZoSeqDictionary(bool ignoreCase = false) : ignoreCase_(ignoreCase) {}
    ZoSeqDictionary(const ZoSeqDictionary&) = delete;
    ZoSeqDictionary& operator=(const ZoSeqDictionary&) = delete;
    ~ZoSeqDictionary() override { clear(); }

    bool ignoreCase() const { return ignoreCase_; }

    // Appends a new association; 0, or 1 after the out-of-memory report (nothing added).
    int add(std::string_view key, std::string_view value);
    // The index of the first association whose key matches; count() when there is none.
    std::size_t indexOf(std::string_view key) const;
    std::size_t find(std::string_view key) const { return indexOf(key); }
    bool contains(std::string_view key) const { return indexOf(key) < count(); }
    // Null for an index past the end.
    const std::string* keyAt(std::size_t index) const;
    const std::string* valueAt(std::size_t index) const;
    // Replaces the value of that key; nothing when the key is absent. 0, or 1 after the
    // out-of-memory report (the old value kept).
    int setValue(std::string_view key, std::string_view value);
    int setValueAt(std::size_t index, std::string_view value);
    void removeAt(std::size_t index);
    void clear();

    std::size_t count() const { return entries_.size(); }

private:
    std::size_t hashOf(std::string_view key) const noexcept;
    // 0, or 1 after the out-of-memory report (the index then misses nothing: it is dropped and
    // lookups walk the entries).
    int rebuildIndex();

    std::vector<std::unique_ptr<ZoAssociation>> entries_;
    // The hash of each key to the indexes of the entries that have it.
    std::unordered_multimap<std::size_t, std::size_t> index_;
    bool indexed_ = true;
    bool ignoreCase_;
};

// A set of bits: bit i is bit (i mod 8), from the least significant, of byte i / 8.
class ZoBitArray : public ZoObject {
public:
    // n bits, all clear; 0, or 1 after the out-of-memory report (the set then holds no bits).
    int resize(std::size_t bits);
    std::size_t bitCount() const { return bits_; }
    // Bits past the end are never set and test clear.
    void set(std::size_t bit, bool on = true);
    bool test(std::size_t bit) const;
    const std::uint8_t* bytes() const { return bytes_.data(); }
    std::size_t byteCount() const { return bytes_.size(); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bits_ = 0;
};
