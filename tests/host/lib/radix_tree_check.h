/* Structural check of a radix tree for the host tests: walks every node and
 * verifies the links, counts, sibling runs and tag aggregation, and returns
 * the entries found (canonical index, order, entry, tags) in index order.
 * Failures are reported through GoogleTest. */
#ifndef TAREL_TEST_RADIX_TREE_CHECK_H
#define TAREL_TEST_RADIX_TREE_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <tarel/idr.h>
#include <tarel/radix-tree.h>

struct RtEntry {
	unsigned long index;
	unsigned int order;
	void *item;
	unsigned int tags;
};

struct RtCheckOptions {
	/* Nodes left empty by a failed allocation are allowed. */
	bool allow_empty_nodes = false;
	/* Retry entries (a split not yet filled in) are allowed. */
	bool allow_retry = false;
};

class RadixTreeChecker {
public:
	RadixTreeChecker(const radix_tree_root *root, RtCheckOptions opts = {})
		: root_(root), opts_(opts)
	{
	}

	std::vector<RtEntry> run()
	{
		entries_.clear();
		nodes_ = 0;
		idr_ = root_->gfp_mask & ROOT_IS_IDR;
		void *rnode = root_->rnode;
		unsigned int root_tags = root_->gfp_mask >> ROOT_TAG_SHIFT;

		if (!rnode) {
			if (!idr_)
				EXPECT_EQ(root_tags, 0u) << "empty tree with root tags";
		} else if (!radix_tree_is_internal_node(rnode)) {
			entries_.push_back({ 0, 0, rnode, idr_ ? 0 : root_tags });
		} else {
			EXPECT_NE(rnode, RADIX_TREE_RETRY) << "retry entry at the root";
			auto *top = to_node(rnode);
			EXPECT_EQ(top->parent, nullptr);
			unsigned int below = check_node(top, 0);
			if (idr_) {
				bool free_below = top->tags[IDR_FREE][0] != 0;
				EXPECT_EQ((bool)(root_tags & 1), free_below)
					<< "IDR root tag 0 does not match the top node";
			} else {
				EXPECT_EQ(root_tags, below) << "root tags do not aggregate the tree";
			}
		}
		return entries_;
	}

	unsigned int nodes() const { return nodes_; }

	static radix_tree_node *to_node(void *entry)
	{
		return (radix_tree_node *)((uintptr_t)entry & ~RADIX_TREE_INTERNAL_NODE);
	}

	static bool is_sibling(const radix_tree_node *node, void *entry)
	{
		uintptr_t p = (uintptr_t)entry;
		return radix_tree_is_internal_node(entry) && p >= (uintptr_t)node->slots &&
		       p < (uintptr_t)(node->slots + RADIX_TREE_MAP_SIZE);
	}

private:
	/* Returns the union of tags found below (normal mode). */
	unsigned int check_node(radix_tree_node *node, unsigned long base)
	{
		unsigned int count = 0, exceptional = 0, tags_below = 0;
		unsigned int shift = node->shift;

		nodes_++;
		EXPECT_EQ(node->root, root_) << "node at " << base << " has the wrong root";
		EXPECT_EQ(shift % RADIX_TREE_MAP_SHIFT, 0u);
		EXPECT_LE(shift, 60u);

		for (unsigned int i = 0; i < RADIX_TREE_MAP_SIZE; i++) {
			void *entry = node->slots[i];
			unsigned long index = base + ((unsigned long)i << shift);
			bool tagged[RADIX_TREE_MAX_TAGS];

			for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
				tagged[t] = (node->tags[t][0] >> i) & 1;

			if (!entry) {
				if (idr_) {
					/* A missing subtree is all free; a bottom
					 * slot holding NULL may be allocated. */
					if (!tagged[IDR_FREE])
						count++;
					if (shift)
						EXPECT_TRUE(tagged[IDR_FREE])
							<< "missing subtree marked full at " << index;
				} else {
					for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
						EXPECT_FALSE(tagged[t])
							<< "tag " << t << " on empty slot " << index;
				}
				continue;
			}
			count++;
			if (entry == RADIX_TREE_RETRY) {
				EXPECT_TRUE(opts_.allow_retry) << "retry entry at " << index;
				/* A split's retry entries carry the old tags. */
				for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS && !idr_; t++)
					if (tagged[t])
						tags_below |= 1u << t;
				continue;
			}
			if (is_sibling(node, entry)) {
				auto target = (void **)to_node(entry) - node->slots;
				EXPECT_LT(target, (long)i) << "sibling points forward at " << index;
				void *prev = node->slots[i - 1];
				EXPECT_TRUE(target == (long)i - 1 ||
					    prev == entry) << "broken sibling run at " << index;
				if (radix_tree_exceptional_entry(node->slots[target]))
					exceptional++;
				if (!idr_)
					for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
						EXPECT_FALSE(tagged[t])
							<< "tag " << t << " on sibling " << index;
				continue;
			}
			if (radix_tree_is_internal_node(entry)) {
				auto *child = to_node(entry);
				EXPECT_EQ(child->parent, node) << "parent link at " << index;
				EXPECT_EQ(child->offset, i) << "offset at " << index;
				EXPECT_EQ(child->shift + RADIX_TREE_MAP_SHIFT, shift) << "shift at " << index;
				unsigned int below = check_node(child, index);
				if (idr_) {
					bool free_below = child->tags[IDR_FREE][0] != 0;
					EXPECT_EQ(tagged[IDR_FREE], free_below)
						<< "IDR free tag does not match child at " << index;
				} else {
					for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
						EXPECT_EQ(tagged[t], (bool)(below & (1u << t)))
							<< "tag " << t << " not aggregated at " << index;
					tags_below |= below;
				}
				continue;
			}

			/* A user entry: its order from the sibling run after it. */
			unsigned int run = 1;
			void *sib = (void *)((uintptr_t)&node->slots[i] | RADIX_TREE_INTERNAL_NODE);
			while (i + run < RADIX_TREE_MAP_SIZE && node->slots[i + run] == sib)
				run++;
			EXPECT_EQ(run & (run - 1), 0u) << "sibling run not a power of two at " << index;
			EXPECT_EQ(i % run, 0u) << "multi-order entry misaligned at " << index;
			unsigned int order = shift + __builtin_ctz(run);
			if (radix_tree_exceptional_entry(entry))
				exceptional++;
			unsigned int tags = 0;
			for (unsigned int t = 0; t < RADIX_TREE_MAX_TAGS; t++)
				if (tagged[t])
					tags |= 1u << t;
			if (!idr_)
				tags_below |= tags;
			entries_.push_back({ index, order, entry, idr_ ? 0 : tags });
		}

		EXPECT_EQ(node->count, count) << "count of node at " << base;
		EXPECT_EQ(node->exceptional, exceptional) << "exceptional count of node at " << base;
		if (!opts_.allow_empty_nodes)
			EXPECT_NE(node->count, 0) << "empty node left at " << base;
		return tags_below;
	}

	const radix_tree_root *root_;
	RtCheckOptions opts_;
	bool idr_ = false;
	unsigned int nodes_ = 0;
	std::vector<RtEntry> entries_;
};

#endif
