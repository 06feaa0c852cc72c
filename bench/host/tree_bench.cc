/* Containers, for context rather than as targets: red-black tree, radix
 * tree and IDR against std::map, the resizable hash table against
 * std::unordered_map, each over 100,000 keys.  One operation is the whole
 * set: 100,000 inserts, lookups or erases. */
#include "hostbench.h"
#include "support/host_services.h"

#include <tarel/gfp.h>
#include <tarel/idr.h>
#include <tarel/radix-tree.h>
#include <tarel/rbtree.h>
#include <tarel/rcupdate.h>
#include <tarel/rhashtable.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kKeys = 100000;

/* The keys 0..kKeys-1 in a fixed random order. */
std::vector<uint32_t> shuffled_keys()
{
	std::vector<uint32_t> keys(kKeys);
	std::iota(keys.begin(), keys.end(), 0);
	std::shuffle(keys.begin(), keys.end(), std::mt19937(11));
	return keys;
}

struct Node {
	struct rb_node rb;
	uint32_t key;
};

struct RbSet {
	std::vector<uint32_t> keys = shuffled_keys();
	std::vector<Node> nodes = std::vector<Node>(kKeys);
	struct rb_root root = RB_ROOT;
	std::map<uint32_t, Node *> map;

	void insert_all()
	{
		for (size_t i = 0; i < kKeys; i++) {
			Node *node = &nodes[i];
			struct rb_node **link = &root.rb_node, *parent = nullptr;
			node->key = keys[i];
			while (*link) {
				parent = *link;
				link = node->key < rb_entry(parent, Node, rb)->key ? &parent->rb_left
										    : &parent->rb_right;
			}
			rb_link_node(&node->rb, parent, link);
			rb_insert_color(&node->rb, &root);
		}
	}

	Node *find(uint32_t key) const
	{
		struct rb_node *n = root.rb_node;
		while (n) {
			Node *node = rb_entry(n, Node, rb);
			if (key == node->key)
				return node;
			n = key < node->key ? n->rb_left : n->rb_right;
		}
		return nullptr;
	}

	void map_insert_all()
	{
		for (size_t i = 0; i < kKeys; i++)
			map.emplace(keys[i], &nodes[i]);
	}

	void reset()
	{
		root = RB_ROOT;
		map.clear();
	}

	void fill()
	{
		reset();
		insert_all();
		map_insert_all();
	}
};

void rbtree_rows()
{
	auto set = std::make_shared<RbSet>();
	hostbench::add({"rbtree/insert/100000", "std::map",
			[set](size_t) { set->insert_all(); }, [set](size_t) { set->map_insert_all(); },
			[set] { set->reset(); }, true});
	hostbench::add({"rbtree/lookup/100000", "std::map",
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(set->find(k));
			},
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(set->map.find(k));
			},
			[set] {
				if (!set->root.rb_node || set->map.empty())
					set->fill();
			},
			true});
	hostbench::add({"rbtree/erase/100000", "std::map",
			[set](size_t) {
				for (Node &node : set->nodes)
					rb_erase(&node.rb, &set->root);
			},
			[set](size_t) {
				for (uint32_t k : set->keys)
					set->map.erase(k);
			},
			[set] { set->fill(); }, true});
}

/* Radix tree and IDR: the indices 0..kKeys-1, inserted in random order;
 * IDR hands out the same ids in order. */
struct IndexSet {
	std::vector<uint32_t> keys = shuffled_keys();
	std::vector<uint64_t> items = std::vector<uint64_t>(kKeys);
	struct radix_tree_root radix;
	struct idr idr;
	std::map<uint32_t, void *> map;

	IndexSet()
	{
		radix_tree_init(); /* the node cache, made at start-up in the kernel */
		INIT_RADIX_TREE(&radix, GFP_KERNEL);
		idr_init(&idr);
	}

	void radix_insert_all()
	{
		for (uint32_t k : keys)
			(void)radix_tree_insert(&radix, k, &items[k]);
	}

	void idr_alloc_all()
	{
		for (size_t i = 0; i < kKeys; i++)
			(void)idr_alloc(&idr, &items[i], 0, 0, GFP_KERNEL);
	}

	void map_insert_all()
	{
		for (uint32_t k : keys)
			map.emplace(k, &items[k]);
	}

	void reset()
	{
		for (uint32_t k : keys)
			radix_tree_delete(&radix, k);
		idr_destroy(&idr);
		idr_init(&idr);
		map.clear();
	}

	void fill()
	{
		reset();
		radix_insert_all();
		idr_alloc_all();
		map_insert_all();
	}
};

void index_rows()
{
	auto set = std::make_shared<IndexSet>();
	auto map_lookups = [set](size_t n) {
		for (size_t r = 0; r < n; r++)
			for (uint32_t k : set->keys)
				hostbench::keep(set->map.find(k));
	};
	auto filled = [set] {
		if (set->map.size() != kKeys)
			set->fill();
	};

	hostbench::add({"radix_tree/insert/100000", "std::map", [set](size_t) { set->radix_insert_all(); },
			[set](size_t) { set->map_insert_all(); }, [set] { set->reset(); }, true});
	hostbench::add({"radix_tree/lookup/100000", "std::map",
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(radix_tree_lookup(&set->radix, k));
			},
			map_lookups, filled, true});
	hostbench::add({"idr/alloc/100000", "std::map", [set](size_t) { set->idr_alloc_all(); },
			[set](size_t) { set->map_insert_all(); }, [set] { set->reset(); }, true});
	hostbench::add({"idr/find/100000", "std::map",
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(idr_find(&set->idr, k));
			},
			map_lookups, filled, true});
}

struct HashObj {
	uint32_t key;
	struct rhash_head node;
};

constexpr rhashtable_params hash_params()
{
	rhashtable_params p{};
	p.key_len = sizeof(uint32_t);
	p.key_offset = offsetof(HashObj, key);
	p.head_offset = offsetof(HashObj, node);
	return p;
}
const rhashtable_params kHashParams = hash_params();

struct HashSet {
	std::vector<uint32_t> keys = shuffled_keys();
	std::vector<HashObj> objs = std::vector<HashObj>(kKeys);
	struct rhashtable ht;
	std::unordered_map<uint32_t, HashObj *> map;

	/* Built once; the table grows in its deferred work, run here. */
	HashSet()
	{
		if (rhashtable_init(&ht, &kHashParams))
			abort();
		for (size_t i = 0; i < kKeys; i++) {
			objs[i].key = keys[i];
			if (rhashtable_insert_fast(&ht, &objs[i].node, kHashParams))
				abort();
			map.emplace(keys[i], &objs[i]);
			while (tarel_host_pending_work())
				tarel_host_run_work();
		}
	}
};

void hash_rows()
{
	auto set = std::make_shared<HashSet>();
	hostbench::add({"rhashtable/lookup/100000", "std::unordered_map",
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(rhashtable_lookup_fast(&set->ht, &k, kHashParams));
			},
			[set](size_t n) {
				for (size_t r = 0; r < n; r++)
					for (uint32_t k : set->keys)
						hostbench::keep(set->map.find(k));
			},
			nullptr, true});
}

} // namespace

HOST_BENCH(container_rows)
{
	rbtree_rows();
	index_rows();
	hash_rows();
}
