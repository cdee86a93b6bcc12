// Containers and sorting: sorted insertion and search, the node ring, the dictionary's case rule
// and ownership, the bit layout, and stable sorting of large inputs in adversarial orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "foundation/zoarray.h"
#include "foundation/zodict.h"
#include "foundation/zoerror.h"
#include "foundation/zolist.h"
#include "resources/tzmessageids.h"

namespace {
// An element with a sort key and its place in the input, to check stability; counts destructions.
struct Item : ZoNode {
    // Without a counter the destructor counts nothing, which suits items on the stack and tests
    // that do not check ownership.
    Item(int k, int s, int* deaths = nullptr) : key(k), seq(s), deaths_(deaths) {}
    ~Item() override
    {
        if (deaths_)
            ++*deaths_;
    }
    int compare(const ZoObject& other) const override
    {
        int o = static_cast<const Item&>(other).key;
        // seq stays out of the comparison on purpose: items with the same key must count as equal,
        // or the tests could not see whether sorting keeps their order.
        return key < o ? -1 : (key > o ? 1 : 0);
    }
    int key;
    int seq;
    // Borrowed, and written to in the destructor, so the counter must outlive the item. The tests
    // declare it before the array that owns the items.
    int* deaths_;
};

// Answers "before" for both orders, as records of one diagnostics group may.
struct AlwaysBefore : ZoObject {
    int compare(const ZoObject&) const override { return -1; }
};

std::vector<int> keysOf(const ZoArray& array)
{
    std::vector<int> keys;
    for (ZoObject* e : array)
        keys.push_back(static_cast<Item*>(e)->key);
    return keys;
}

void expectSortedAndStable(const ZoSortedArray& array, std::size_t count)
{
    ASSERT_EQ(array.count(), count);
    for (std::size_t i = 1; i < array.count(); ++i) {
        const Item* a = array.as<Item>(i - 1);
        const Item* b = array.as<Item>(i);
        // Among equal keys seq must rise strictly, which proves stability only if the items were
        // inserted with rising seq, as the callers do.
        ASSERT_TRUE(a->key < b->key || (a->key == b->key && a->seq < b->seq)) << "at " << i;
    }
}
}  // namespace

TEST(ZoSortedArray, InsertKeepsOrderAndEqualRunsInInsertionOrder)
{
    ZoSortedArray array(true);
    const int keys[] = {5, 1, 5, 3, 5, 0, 9};
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(array.insert(makeOrReport<Item>(keys[i], i).release()), 0);
    EXPECT_EQ(keysOf(array), (std::vector<int>{0, 1, 3, 5, 5, 5, 9}));
    // The three fives were inserted with seq 0, 2 and 4 and now occupy indexes 3 to 5 in that
    // order.
    EXPECT_EQ(array.as<Item>(3)->seq, 0);
    EXPECT_EQ(array.as<Item>(4)->seq, 2);
    EXPECT_EQ(array.as<Item>(5)->seq, 4);

    std::size_t position = 99;
    Item probe(4, 0);
    EXPECT_FALSE(array.find(probe, position));
    // A failed search still sets the position to the place where the key would go: 4 belongs
    // between the 3 at index 2 and the first 5 at index 3.
    EXPECT_EQ(position, 3u);
    Item before(-1, 0);
    EXPECT_FALSE(array.find(before, position));
    EXPECT_EQ(position, 0u);
    Item five(5, 0);
    ASSERT_TRUE(array.find(five, position));
    // lastEqual starts from the position that find returned and goes to the end of the run. Which
    // of the three fives find itself reports is deliberately not checked.
    EXPECT_EQ(array.lastEqual(five, position), 5u);
}

TEST(ZoSortedArray, AppendModeSortsOnRequestAndDeletesDuplicates)
{
    int deaths = 0;
    // The second argument turns on append mode: items stay in insertion order until enableSorting
    // sorts them and ends the mode.
    ZoSortedArray array(true, true);
    const int keys[] = {3, 1, 3, 2, 1, 3};
    for (int i = 0; i < 6; ++i)
        array.insert(makeOrReport<Item>(keys[i], i, &deaths).release());
    EXPECT_EQ(keysOf(array), (std::vector<int>{3, 1, 3, 2, 1, 3}));
    ASSERT_EQ(array.enableSorting(), 0);
    EXPECT_FALSE(array.appendMode());
    expectSortedAndStable(array, 6);
    array.deleteDuplicates();
    EXPECT_EQ(keysOf(array), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(array.as<Item>(2)->seq, 0);  // the first of each run stays
    // Six items with three different keys leave three to remove. The count shows that the array
    // deletes those itself and that the kept ones are still alive.
    EXPECT_EQ(deaths, 3);
}

TEST(ZoSortedArray, SortsLargeInputsInAdversarialOrders)
{
    constexpr int n = 100000;
    // The fixed seed gives the same input on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    struct Order {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture anything; they can use n
        // only because it is a constexpr constant.
        int (*key)(int i, std::mt19937& random);
    };
    // All but the first two repeat keys, so they test stability as well as order. With all keys
    // equal, the result has to be exactly the input order; the sawtooth has only 97 different keys
    // for 100000 items.
    const Order orders[] = {
        {"sorted", [](int i, std::mt19937&) { return i; }},
        {"reversed", [](int i, std::mt19937&) { return n - i; }},
        {"all equal", [](int, std::mt19937&) { return 7; }},
        {"organ pipe", [](int i, std::mt19937&) { return i < n / 2 ? i : n - i; }},
        {"sawtooth", [](int i, std::mt19937&) { return i % 97; }},
        {"random", [](int, std::mt19937& r) { return static_cast<int>(r() % 1000); }},
        // Median-of-three killer: every sample of a partitioning quicksort lands on a small key.
        {"median killer", [](int i, std::mt19937&) { return i % 2 ? n / 2 + i : i; }},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        ZoErrorList errors;
        ZoErrorListScope scope(&errors);
        // Append mode matters here: sorted insertion would put the items in order one by one, and
        // sort() would never see the prepared sequence.
        ZoSortedArray array(true, true);
        ASSERT_EQ(array.reserve(n), 0);
        for (int i = 0; i < n; ++i)
            array.insert(makeOrReport<Item>(order.key(i, random), i).release());
        ASSERT_EQ(array.sort(), 0);
        expectSortedAndStable(array, n);
        EXPECT_EQ(errors.size(), 0u);
    }
}

TEST(ZoSortedArray, CompareThatIsNeverAfterStillEndsWithEveryElement)
{
    ZoSortedArray array(true, true);
    std::vector<ZoObject*> originals;
    for (int i = 0; i < 1000; ++i) {
        originals.push_back(makeOrReport<AlwaysBefore>().release());
        array.insert(originals.back());
    }
    ASSERT_EQ(array.sort(), 0);
    // With a comparison that contradicts itself no particular order can be expected. Both lists
    // are therefore sorted by address, which shows a lost or doubled element.
    std::vector<ZoObject*> after(array.begin(), array.end());
    std::sort(after.begin(), after.end());
    std::sort(originals.begin(), originals.end());
    EXPECT_EQ(after, originals);
}

TEST(ZoSort, RecordsWiderThanAPointerAndTheKeyLimit)
{
    struct Record {
        std::uint32_t tag;
        ZoObject* object;
        std::uint64_t payload;
    };
    std::vector<Item> items;
    // The keys run 0, 7, 4, 1, 8, 5, 2, 9, 6, 3 and repeat, so each occurs five times. Pointers to
    // the items are taken only after this loop, because growth of the vector would move them.
    for (int i = 0; i < 50; ++i)
        items.emplace_back((i * 37) % 10, i);
    std::vector<Record> records;
    for (Item& item : items)
        records.push_back({static_cast<std::uint32_t>(item.seq), &item, static_cast<std::uint64_t>(item.seq) * 3});
    ZoSort sorter(sizeof(Record));
    ASSERT_EQ(sorter.addKey(ZoSort::kObjectKey, offsetof(Record, object), sizeof(ZoObject*)), 0);
    EXPECT_EQ(sorter.addKey(ZoSort::kObjectKey, sizeof(Record) - 4, sizeof(ZoObject*)), 1);  // runs past the record
    sorter.setRecords(records.size(), records.data());
    ASSERT_EQ(sorter.sort(), 0);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto* item = static_cast<const Item*>(records[i].object);
        // The sort has to move whole records: if it moved only the object pointers, tag and
        // payload would no longer match their item.
        EXPECT_EQ(records[i].tag, static_cast<std::uint32_t>(item->seq));
        EXPECT_EQ(records[i].payload, records[i].tag * 3u);
        if (i > 0) {
            const auto* prev = static_cast<const Item*>(records[i - 1].object);
            EXPECT_TRUE(prev->key < item->key || (prev->key == item->key && prev->seq < item->seq));
        }
    }

    // Installed only now, so the key refused above does not count towards the single message
    // expected below.
    ZoErrorList errors;
    ZoErrorListScope scope(&errors);
    ZoSort many(sizeof(ZoObject*));
    for (std::size_t k = 0; k < ZoSort::kMaxKeys; ++k)
        ASSERT_EQ(many.addKey(ZoSort::kObjectKey, 0, sizeof(ZoObject*)), 0);
    EXPECT_EQ(many.addKey(ZoSort::kObjectKey, 0, sizeof(ZoObject*)), 1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.at(0)->messageId(), kMsgSortTooManyKeys);
}

TEST(ZoList, RingWithCursor)
{
    Item a(1, 0), b(2, 0), c(3, 0), stranger(4, 0);
    ZoList list;  // after the nodes, so it unlinks them before they go
    EXPECT_EQ(list.first(), nullptr);
    list.append(&a);
    EXPECT_EQ(list.first(), &a);
    // The node's link leads back to itself in a ring of one, but the cursor reports the end with
    // null instead of going round.
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_TRUE(list.remove(&a));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.tail(), nullptr);

    list.append(&a);
    list.append(&b);
    list.append(&c);
    list.append(&b);  // already in the list: stays where it is
    EXPECT_EQ(list.count(), 3u);
    EXPECT_EQ(list.at(1), &b);
    EXPECT_TRUE(list.remove(&b));  // the cursor stood on it
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_FALSE(list.remove(&stranger));
    EXPECT_EQ(list.count(), 2u);
    EXPECT_TRUE(list.remove(&c));  // the tail
    EXPECT_EQ(list.tail(), &a);
    EXPECT_EQ(list.first(), &a);
    EXPECT_EQ(list.next(), nullptr);
    EXPECT_EQ(list.at(5), nullptr);
    list.append(&c);
    EXPECT_TRUE(list.remove(&a));  // the head
    EXPECT_EQ(list.first(), &c);
    // This reads the raw link and not the cursor: once the head is removed, the only node left
    // must point to itself, with no link to a.
    EXPECT_EQ(c.nodeNext(), &c);
}

TEST(ZoSeqDictionary, CaseRuleOrderAndRemoval)
{
    ZoSeqDictionary exact;
    ZoSeqDictionary loose(true);
    for (ZoSeqDictionary* d : {&exact, &loose}) {
        ASSERT_EQ(d->add("Driver", "x"), 0);
        ASSERT_EQ(d->add("UID", "u"), 0);
        ASSERT_EQ(d->add("DSN", "sales"), 0);
    }
    EXPECT_FALSE(exact.contains("driver"));
    // A key that is not found gives the count, here 3, one past the last valid index.
    EXPECT_EQ(exact.indexOf("driver"), exact.count());
    EXPECT_EQ(loose.indexOf("driver"), 0u);
    // Ignoring case does not mean matching a prefix: "dsnx" must not find "DSN".
    EXPECT_EQ(loose.indexOf("dsnx"), 3u);
    EXPECT_EQ(loose.setValue("uid", "v"), 0);
    EXPECT_EQ(*loose.valueAt(1), "v");
    // setValue finds the entry without regard to case and replaces only the value; the key keeps
    // the spelling it was added with.
    EXPECT_EQ(*loose.keyAt(1), "UID");
    loose.removeAt(0);
    EXPECT_EQ(*loose.keyAt(0), "UID");
    // Removal closes the gap: UID moves from index 1 to 0, and with two entries left index 2 is
    // past the end.
    EXPECT_EQ(loose.keyAt(2), nullptr);
    loose.clear();
    EXPECT_EQ(loose.count(), 0u);

    ZoSubPtrKey a("Port", "1"), b("PORT", "2");
    EXPECT_FALSE(a.equals(b));
    // The values "1" and "2" differ, so this also shows that only the keys are compared.
    EXPECT_TRUE(a.equalsNoCase(b));
}

TEST(ZoBitArray, ByteLayout)
{
    ZoBitArray bits;
    ASSERT_EQ(bits.resize(9), 0);
    ASSERT_EQ(bits.byteCount(), 2u);
    EXPECT_EQ(bits.bytes()[0] | bits.bytes()[1], 0);
    bits.set(8);
    bits.set(3);
    bits.set(9);  // past the end: ignored
    // Bits are numbered from the lowest of each byte: bit 8 is bit 0 of the second byte, 0x01, and
    // bit 3 is 0x08 in the first.
    EXPECT_EQ(bits.bytes()[1], 0x01);
    EXPECT_EQ(bits.bytes()[0], 0x08);
    EXPECT_TRUE(bits.test(8));
    EXPECT_FALSE(bits.test(9));
    bits.set(8, false);
    EXPECT_FALSE(bits.test(8));
    ASSERT_EQ(bits.resize(3), 0);
    // Bit 3 was set before the array shrank to bits 0 to 2, so it now lies past the end and reads
    // as false.
    EXPECT_FALSE(bits.test(3));
}
