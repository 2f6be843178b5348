// Unit tests of the list operations: the exact trace each one writes, built from the real
// addresses, and the links each one leaves behind. The traces expected are made in
// expected_trace.hpp, captured in trace_capture.hpp, of the lists of linked_nodes.hpp.
#include "list.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "expected_trace.hpp"
#include "linked_nodes.hpp"
#include "named_case.hpp"
#include "trace_capture.hpp"

namespace {

// ---- addq ----

class AddqTrace : public testing::TestWithParam<std::uintptr_t> {};

// Runs once for each value in SlotContents. The slot holds an address as an integer, so the test
// can start it from any number, including ones that point at no node.
TEST_P(AddqTrace, ShowsPreviousContentsAndSlotAddressThenHandsBackAnUnlinkedNode) {
    const std::uintptr_t previous = GetParam();
    TracedArena memory;
    // The slot lies in the arena because the trace shows its address: on a 64-bit target that
    // address is above 4 GiB, so a cut one would not match.
    std::uintptr_t& slot = *memory.make(previous);

    const std::string trace = trace_of([&] { addq(slot, 7); });

    // The call has replaced the slot's contents, so the expected trace takes the old value from
    // the parameter. A null node stops the test here, before the reads below.
    Node* node = node_at(slot);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(trace, addq_trace(previous, &slot, node));
    EXPECT_EQ(node->value, 7);
    EXPECT_EQ(node->next, nullptr);
    // The arena does not own this node, so the test frees it.
    std::free(node);
}

// Zero prints as one digit; the widest value prints whole, whatever the address width.
INSTANTIATE_TEST_SUITE_P(SlotContents, AddqTrace,
                         testing::Values(std::uintptr_t{0}, std::uintptr_t{0xa}, std::uintptr_t{0x1000}, UINTPTR_MAX));

TEST(Addq, SecondCallOnTheSameSlotShowsTheFirstNodeAndTheSameSlotAddress) {
    std::uintptr_t slot = 0;
    const std::string first = trace_of([&] { addq(slot, 1); });
    Node* first_node = node_at(slot);
    const std::string second = trace_of([&] { addq(slot, 2); });
    Node* second_node = node_at(slot);

    // Both nodes are still allocated here, so the allocator cannot have given the second one the
    // first one's address.
    EXPECT_NE(first_node, second_node);
    EXPECT_EQ(first, addq_trace(0, &slot, first_node));
    EXPECT_EQ(second, addq_trace(address_of(first_node), &slot, second_node));
    EXPECT_EQ(first_node->next, nullptr);
    std::free(first_node);
    std::free(second_node);
}

// ---- deleteq ----

// Where the target of deleteq comes from.
enum class Target { Null, Stranger, AtPosition };

struct DeleteCase : NamedCase {
    std::size_t list_length;
    Target target;
    std::size_t target_position;         // with Target::AtPosition
    std::vector<std::size_t> remaining;  // positions of the nodes left in the list, in order
};

class DeleteqWalk : public testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteqWalk, TracesEveryNodeAndUnlinksOnlyATargetWithAPredecessor) {
    const DeleteCase& c = GetParam();
    LinkedNodes list(c.list_length);
    // This node has an arena and a list of its own, so no walk from list.head() meets it.
    LinkedNodes stranger(1);
    const Node* target = nullptr;
    if (c.target == Target::Stranger) {
        target = stranger.head();
    } else if (c.target == Target::AtPosition) {
        target = list[c.target_position];
    }
    // Read before the call, so that the check below compares the link with its earlier value.
    const Node* target_next = target == nullptr ? nullptr : target->next;

    const std::string trace = trace_of([&] { deleteq(list.head(), target); });

    // all() keeps the nodes as built, so the expected walk includes the target even when it is
    // unlinked: MiddleOfThree expects three address lines, yet only positions 0 and 2 stay
    // reachable.
    EXPECT_EQ(trace, walk_trace(list.all()));
    // This comes before printq, because reachable() throws on a cycle, which printq would
    // otherwise be sent to walk.
    EXPECT_EQ(list.reachable(), list.at(c.remaining));
    if (target != nullptr) {
        EXPECT_EQ(target->next, target_next) << "the unlinked node keeps its own link";
    }
    EXPECT_EQ(trace_of([&] { printq(list.head()); }), walk_trace(list.at(c.remaining)));
}

// Where the target is Null or Stranger, the position 0 is only a filler that the test does not
// read.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteqWalk,
                         testing::Values(DeleteCase{{"EmptyList"}, 0, Target::Null, 0, {}},
                                         DeleteCase{{"MiddleOfThree"}, 3, Target::AtPosition, 1, {0, 2}},
                                         DeleteCase{{"LastOfThree"}, 3, Target::AtPosition, 2, {0, 1}},
                                         DeleteCase{{"LastOfTwo"}, 2, Target::AtPosition, 1, {0}},
                                         DeleteCase{{"FirstOfThreeStaysLinked"}, 3, Target::AtPosition, 0, {0, 1, 2}},
                                         DeleteCase{{"OnlyNodeStaysLinked"}, 1, Target::AtPosition, 0, {0}},
                                         DeleteCase{{"NullTargetInThree"}, 3, Target::Null, 0, {0, 1, 2}},
                                         DeleteCase{{"NodeOutsideTheList"}, 3, Target::Stranger, 0, {0, 1, 2}}),
                         CaseName());

// ---- printq ----

class PrintqWalk : public testing::TestWithParam<std::size_t> {};

TEST_P(PrintqWalk, TracesTheSeparatorThenEveryNodeInOrder) {
    LinkedNodes list(GetParam());
    EXPECT_EQ(trace_of([&] { printq(list.head()); }), walk_trace(list.all()));
}

// Length 0 passes a null head, for which the separator line alone is expected.
INSTANTIATE_TEST_SUITE_P(ListLengths, PrintqWalk, testing::Values(0u, 1u, 3u));

}  // namespace
