/* The scalable bitmap: an allocator of small integers (tags) for many
 * processors at a high rate.  Each word sits in its own cache line, each
 * processor starts its search at its own hint, and frees wake sleepers in
 * batches spread over eight wait queues (sbitmap_queue). */
#ifndef _TAREL_SBITMAP_H
#define _TAREL_SBITMAP_H

#include <tarel/atomic.h>
#include <tarel/gfp.h>
#include <tarel/percpu.h>
#include <tarel/slab.h>
#include <tarel/types.h>
#include <tarel/wait.h>

struct seq_file;

/* One word of the map: bit set = tag in use; depth valid low bits. */
struct alignas(64) sbitmap_word {
	unsigned long word;
	unsigned long depth;
};

struct sbitmap {
	unsigned int depth;
	unsigned int shift; /* log2 of the bits used per word */
	unsigned int map_nr;
	struct sbitmap_word *map;
};

#define SBQ_WAIT_QUEUES 8
#define SBQ_WAKE_BATCH 8

struct alignas(64) sbq_wait_state {
	atomic_t wait_cnt; /* frees still to come before this queue's batch */
	wait_queue_head_t wait;
};

struct sbitmap_queue {
	struct sbitmap sb;
	unsigned int __percpu *alloc_hint;
	unsigned int wake_batch;
	atomic_t wake_index;
	struct sbq_wait_state *ws;
	bool round_robin;
	unsigned int min_shallow_depth;
};

extern "C" {
[[nodiscard]] int sbitmap_init_node(struct sbitmap *sb, unsigned int depth, int shift, gfp_t flags,
				    int node);
void sbitmap_resize(struct sbitmap *sb, unsigned int depth);
int sbitmap_get(struct sbitmap *sb, unsigned int alloc_hint, bool round_robin);
int sbitmap_get_shallow(struct sbitmap *sb, unsigned int alloc_hint, unsigned long shallow_depth);
bool sbitmap_any_bit_set(const struct sbitmap *sb);
bool sbitmap_any_bit_clear(const struct sbitmap *sb);
unsigned int sbitmap_weight(const struct sbitmap *sb);
void sbitmap_show(struct sbitmap *sb, struct seq_file *m);
void sbitmap_bitmap_show(struct sbitmap *sb, struct seq_file *m);

[[nodiscard]] int sbitmap_queue_init_node(struct sbitmap_queue *sbq, unsigned int depth, int shift,
					  bool round_robin, gfp_t flags, int node);
void sbitmap_queue_resize(struct sbitmap_queue *sbq, unsigned int depth);
int __sbitmap_queue_get(struct sbitmap_queue *sbq);
int __sbitmap_queue_get_shallow(struct sbitmap_queue *sbq, unsigned int shallow_depth);
void sbitmap_queue_clear(struct sbitmap_queue *sbq, unsigned int nr, unsigned int cpu);
void sbitmap_queue_wake_up(struct sbitmap_queue *sbq);
void sbitmap_queue_wake_all(struct sbitmap_queue *sbq);
void sbitmap_queue_min_shallow_depth(struct sbitmap_queue *sbq, unsigned int min_shallow_depth);
void sbitmap_queue_show(struct sbitmap_queue *sbq, struct seq_file *m);
}

static inline void sbitmap_free(struct sbitmap *sb)
{
	kfree(sb->map);
	sb->map = nullptr;
}

static inline void sbitmap_queue_free(struct sbitmap_queue *sbq)
{
	kfree(sbq->ws);
	free_percpu(sbq->alloc_hint);
	sbitmap_free(&sbq->sb);
}

#endif
