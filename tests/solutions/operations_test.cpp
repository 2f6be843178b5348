// The operations that the solutions write, compiled in from each solution's own source and
// called on lists that the test builds: each held to what its problem asks of the list
// itself, every link it leaves and every node it frees, and not only to the lines a run
// writes. What is expected follows from the problem, on lists of up to the run's length
// (fixed_run.hpp), never from the solution's code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "expected_trace.hpp"
#include "fixed_run.hpp"
#include "heap_fill.hpp"
#include "trace_capture.hpp"

// Each solution's source, its main renamed so that the test program keeps its own: the test
// calls the operations that the solution defines, as its main calls them.
#define main push_front_main
#include "push_front.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main
#define main find_value_main
#include "find_value.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main
#define main insert_in_order_main
#include "insert_in_order.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main
#define main delete_first_main
#include "delete_first.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main
#define main free_list_main
#include "free_list.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main
#define main reverse_list_main
#include "reverse_list.cpp"  // NOLINT(bugprone-suspicious-include): the solution's own source is what is tested
#undef main

// The blocks that the test's own thread gave free while a record was on, in order; a fixed
// array, since free must not allocate. The linker sends the test program's calls of free to
// __wrap_free below.
struct FreeRecord {
    bool on = false;
    std::thread::id thread;  // the thread whose frees are recorded: a capture's reader frees too
    std::size_t count = 0;
    void* blocks[16] = {};
};
FreeRecord free_record;

// The runtime's free, which the linker's wrapping leaves under this name.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the name that the linker's wrapping gives
extern "C" void __real_free(void* block);

// Records the block while the record is on, for the thread it is on for, then frees it.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp): the name that the linker's wrapping gives
extern "C" void __wrap_free(void* block) {
    if (free_record.on && std::this_thread::get_id() == free_record.thread &&
        free_record.count < std::size(free_record.blocks)) {
        free_record.blocks[free_record.count++] = block;
    }
    __real_free(block);
}

namespace {

// The most nodes that a test's list holds: the run's.
constexpr std::size_t kMostNodes = kNodesAppended;

// Nodes that the test makes with malloc, each filled with the tests' fill byte before its
// value is set, so that a link that an operation leaves unset shows; freed when dropped,
// but for those that the test says an operation freed.
class TestNodes {
public:
    // Makes a node for each value, linked to nothing yet.
    explicit TestNodes(const std::vector<int>& values) {
        for (const int value : values) {
            void* block = std::malloc(sizeof(Node));
            if (block == nullptr) {
                throw std::bad_alloc();
            }
            std::memset(block, kHeapFillByte, sizeof(Node));
            nodes_.push_back(static_cast<Node*>(block));
            nodes_.back()->value = value;
        }
    }
    ~TestNodes() {
        for (Node* node : nodes_) {
            if (std::find(freed_.begin(), freed_.end(), node) == freed_.end()) {
                std::free(node);
            }
        }
    }
    TestNodes(const TestNodes&) = delete;
    TestNodes& operator=(const TestNodes&) = delete;

    // Links the nodes in their order into one list, and returns its first node; null for none.
    Node* linked() {
        for (std::size_t i = 0; i < nodes_.size(); ++i) {
            nodes_[i]->next = i + 1 < nodes_.size() ? nodes_[i + 1] : nullptr;
        }
        return nodes_.empty() ? nullptr : nodes_.front();
    }

    // Says that an operation freed the node, which is then not freed again.
    void freed(Node* node) { freed_.push_back(node); }

    Node* operator[](std::size_t index) const { return nodes_.at(index); }
    const std::vector<Node*>& all() const { return nodes_; }

private:
    std::vector<Node*> nodes_;
    std::vector<Node*> freed_;
};

// The values 1 to count, as the run's nodes hold them.
std::vector<int> values_up_to(std::size_t count) {
    std::vector<int> values;
    for (std::size_t value = 1; value <= count; ++value) {
        values.push_back(static_cast<int>(value));
    }
    return values;
}

// The nodes reached from head through each next, in order, up to a null link; it stops at
// a node that it reached before, or at one that is none of known, which it does not follow,
// so that a cycle or a link left unset ends the walk with that node last.
std::vector<const Node*> walk(const Node* head, const std::vector<Node*>& known) {
    std::vector<const Node*> reached;
    for (const Node* node = head; node != nullptr; node = node->next) {
        const bool seen = std::find(reached.begin(), reached.end(), node) != reached.end();
        reached.push_back(node);
        if (seen || std::find(known.begin(), known.end(), node) == known.end()) {
            break;
        }
    }
    return reached;
}

// The nodes as a walk gives them.
std::vector<const Node*> as_walked(const std::vector<Node*>& nodes) {
    return {nodes.begin(), nodes.end()};
}

// ---- problem 1: push_front ----

// Put at the front of a list of every length up to the run's, the empty one first, the new
// node is the first, linked to the old first node, and the old list follows unchanged.
TEST(PushFront, MakesTheNodeTheFirstOfAnyListTheEmptyOneToo) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        TestNodes list(values_up_to(count));
        TestNodes pushed({0});
        Node* head = list.linked();
        push_front(&head, pushed[0]);
        std::vector<Node*> expected{pushed[0]};
        expected.insert(expected.end(), list.all().begin(), list.all().end());
        std::vector<Node*> known = expected;
        EXPECT_EQ(walk(head, known), as_walked(expected)) << "a list of " << count << " nodes";
    }
}

// ---- problem 2: find_value ----

// In a list of every length up to the run's, each value of the list is found at its node,
// the first of two that hold it, and a value that no node holds is not found.
TEST(FindValue, FindsTheFirstNodeOfEachValueAndNoneForAMissingOne) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        TestNodes list(values_up_to(count));
        const Node* head = list.linked();
        for (std::size_t value = 1; value <= count; ++value) {
            EXPECT_EQ(find_value(head, static_cast<int>(value)), list[value - 1])
                << "value " << value << " in a list of " << count << " nodes";
        }
        EXPECT_EQ(find_value(head, 0), nullptr) << "a value below every node's, in a list of " << count;
        EXPECT_EQ(find_value(head, static_cast<int>(count) + 1), nullptr)
            << "a value above every node's, in a list of " << count;
    }
    TestNodes twice({1, 2, 2});
    EXPECT_EQ(find_value(twice.linked(), 2), twice[1]) << "of two nodes of a value, the first";
}

// ---- problem 3: insert_in_order ----

// Into a list of rising values, of every length up to the run's, a node of each value that
// falls before, between or after them goes where its value belongs: the list's values still
// rise, every node is in it once, and the new node's next is set, whatever it held.
TEST(InsertInOrder, LinksTheNodeWhereItsValueBelongsAtTheFrontInTheMiddleAndAtTheEnd) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        std::vector<int> evens = values_up_to(count);  // made 2, 4, 6, ...: the odd values fall around them
        std::transform(evens.begin(), evens.end(), evens.begin(), [](int value) { return 2 * value; });
        for (int value = 1; value <= 2 * static_cast<int>(count) + 1; value += 2) {
            TestNodes list(evens);
            TestNodes inserted({value});
            Node* head = list.linked();
            insert_in_order(&head, inserted[0]);
            std::vector<Node*> expected = list.all();
            const auto place = std::find_if(expected.begin(), expected.end(),
                                            [value](const Node* node) { return node->value > value; });
            expected.insert(place, inserted[0]);
            EXPECT_EQ(walk(head, expected), as_walked(expected))
                << "value " << value << " into a list of " << count << " nodes of the values 2 to " << 2 * count;
        }
    }
}

// ---- problem 4: deleteq_any ----

// From a list of every length up to the run's, the empty one first, each node unlinked, the first one too, leaves
// the others linked in order; the walk writes every node, as deleteq's does. A target that
// is in no list leaves the list as it was.
TEST(DeleteqAny, UnlinksAnyNodeTheFirstTooAndWritesEveryNodeWalked) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        for (std::size_t target = 0; target <= count; ++target) {
            TestNodes list(values_up_to(count));
            TestNodes outside({0});
            const Node* unlinked = target < count ? list[target] : outside[0];
            Node* head = list.linked();
            const std::string trace = trace_of([&] { deleteq_any(&head, unlinked); });
            std::vector<Node*> expected = list.all();
            expected.erase(std::remove(expected.begin(), expected.end(), unlinked), expected.end());
            const std::string what = "node " + std::to_string(target + 1) + " of a list of " + std::to_string(count) +
                                     (target == count ? ", one in no list" : "");
            EXPECT_EQ(walk(head, list.all()), as_walked(expected)) << what;
            EXPECT_EQ(trace, walk_trace(list.all())) << what;
        }
    }
}

// ---- problem 5: freeq ----

// A list of every length up to the run's, the empty one first, is freed node by node in list
// order, each node once, and each node is written before it is freed.
TEST(Freeq, FreesEveryNodeOnceInListOrderAndWritesEachFirst) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        TestNodes list(values_up_to(count));
        Node* head = list.linked();
        const std::string trace = trace_of([&] {
            free_record = FreeRecord{true, std::this_thread::get_id(), 0, {}};
            freeq(head);
            free_record.on = false;
        });
        const std::vector<void*> freed(free_record.blocks, free_record.blocks + free_record.count);
        for (void* block : freed) {
            const auto node = std::find(list.all().begin(), list.all().end(), block);
            if (node != list.all().end()) {
                list.freed(*node);
            }
        }
        EXPECT_EQ(freed, std::vector<void*>(list.all().begin(), list.all().end())) << "a list of " << count;
        EXPECT_EQ(trace, walk_trace(list.all())) << "a list of " << count;
    }
}

// ---- problem 6: reverseq ----

// A list of every length up to the run's, the empty one first, reversed: the old last node
// comes back as the first, and every link is turned, so that each node's next is the node
// that was before it, and the old first node ends the list.
TEST(Reverseq, TurnsEveryLinkAndReturnsTheOldLastNode) {
    for (std::size_t count = 0; count <= kMostNodes; ++count) {
        TestNodes list(values_up_to(count));
        const Node* head = reverseq(list.linked());
        const std::vector<Node*> expected(list.all().rbegin(), list.all().rend());
        EXPECT_EQ(walk(head, list.all()), as_walked(expected)) << "a list of " << count;
    }
}

}  // namespace
