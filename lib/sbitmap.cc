/* The scalable bitmap.
 *
 * Bits change only through locked test-and-set and clear, so allocation
 * and freeing take no lock; a lost race just moves the search on.  Hints
 * are per-CPU and written plainly (a stale hint only lengthens a search).
 * The locked clear orders a free before its look for waiters, and a waiter
 * sets its task state before it retries, so a free either sees the waiter
 * or the waiter sees the free bit. */
#include <asm/barrier.h>
#include <asm/bitops.h>
#include <tarel/bitops.h>
#include <tarel/bug.h>
#include <tarel/cpumask.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/kernel.h>
#include <tarel/log2.h>
#include <tarel/prandom.h>
#include <tarel/sbitmap.h>
#include <tarel/seq_file.h>

static unsigned int sb_index(const struct sbitmap *sb, unsigned int nr)
{
	return nr >> sb->shift;
}

static unsigned int sb_bit(const struct sbitmap *sb, unsigned int nr)
{
	return nr & ((1U << sb->shift) - 1);
}

/* Spreads depth over the words: all full but possibly the last. */
static void sbitmap_set_depths(struct sbitmap *sb, unsigned int depth)
{
	unsigned int bits_per_word = 1U << sb->shift;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		sb->map[i].depth = min(depth, bits_per_word);
		depth -= sb->map[i].depth;
	}
}

extern "C" {

int sbitmap_init_node(struct sbitmap *sb, unsigned int depth, int shift, gfp_t flags, int node)
{
	if (shift < 0) {
		shift = ilog2(BITS_PER_LONG);
		/* Small maps spread over at least 4 words, so processors
		 * searching from different hints touch different lines. */
		if (depth >= 4)
			while ((4U << shift) > depth)
				shift--;
	}
	if (shift > ilog2(BITS_PER_LONG))
		return -EINVAL;

	unsigned int bits_per_word = 1U << shift;
	sb->shift = shift;
	sb->depth = depth;
	sb->map_nr = DIV_ROUND_UP(sb->depth, bits_per_word);

	if (depth == 0) {
		sb->map = nullptr;
		return 0;
	}
	sb->map = static_cast<struct sbitmap_word *>(
		kzalloc_node(sb->map_nr * sizeof(*sb->map), flags, node));
	if (!sb->map)
		return -ENOMEM;
	sbitmap_set_depths(sb, depth);
	return 0;
}
EXPORT_SYMBOL_GPL(sbitmap_init_node);

/* The word array stays: depth must not exceed the one it was made for. */
void sbitmap_resize(struct sbitmap *sb, unsigned int depth)
{
	sb->depth = depth;
	sb->map_nr = DIV_ROUND_UP(sb->depth, 1U << sb->shift);
	sbitmap_set_depths(sb, depth);
}
EXPORT_SYMBOL_GPL(sbitmap_resize);

} /* extern "C" */

/* A clear bit below depth from hint on, taken atomically; -1 when none.
 * With wrap, a search that started past bit 0 looks once more from 0. */
static int __sbitmap_get_word(unsigned long *word, unsigned long depth, unsigned int hint, bool wrap)
{
	unsigned int orig_hint = hint;
	int nr;

	for (;;) {
		nr = (int)find_next_zero_bit(word, depth, hint);
		if (unlikely((unsigned long)nr >= depth)) {
			if (orig_hint && hint && wrap) {
				hint = orig_hint = 0;
				continue;
			}
			return -1;
		}
		if (!test_and_set_bit(nr, word))
			break;
		/* Lost a race for that bit. */
		hint = nr + 1;
		if (hint >= depth - 1)
			hint = 0;
	}
	return nr;
}

extern "C" {

int sbitmap_get(struct sbitmap *sb, unsigned int alloc_hint, bool round_robin)
{
	unsigned int index = sb_index(sb, alloc_hint);
	int nr = -1;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		nr = __sbitmap_get_word(&sb->map[index].word, sb->map[index].depth,
					sb_bit(sb, alloc_hint), !round_robin);
		if (nr != -1) {
			nr += index << sb->shift;
			break;
		}
		/* The next word from its first bit. */
		alloc_hint = 0;
		if (++index >= sb->map_nr)
			index = 0;
	}
	return nr;
}
EXPORT_SYMBOL_GPL(sbitmap_get);

int sbitmap_get_shallow(struct sbitmap *sb, unsigned int alloc_hint, unsigned long shallow_depth)
{
	unsigned int index = sb_index(sb, alloc_hint);
	int nr = -1;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		nr = __sbitmap_get_word(&sb->map[index].word, min(sb->map[index].depth, shallow_depth),
					sb_bit(sb, alloc_hint), true);
		if (nr != -1) {
			nr += index << sb->shift;
			break;
		}
		alloc_hint = 0;
		if (++index >= sb->map_nr)
			index = 0;
	}
	return nr;
}
EXPORT_SYMBOL_GPL(sbitmap_get_shallow);

bool sbitmap_any_bit_set(const struct sbitmap *sb)
{
	for (unsigned int i = 0; i < sb->map_nr; i++)
		if (sb->map[i].word)
			return true;
	return false;
}
EXPORT_SYMBOL_GPL(sbitmap_any_bit_set);

bool sbitmap_any_bit_clear(const struct sbitmap *sb)
{
	for (unsigned int i = 0; i < sb->map_nr; i++) {
		const struct sbitmap_word *word = &sb->map[i];
		unsigned long ret = find_first_zero_bit(&word->word, word->depth);

		if (ret < word->depth)
			return true;
	}
	return false;
}
EXPORT_SYMBOL_GPL(sbitmap_any_bit_clear);

unsigned int sbitmap_weight(const struct sbitmap *sb)
{
	unsigned int weight = 0;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		const struct sbitmap_word *word = &sb->map[i];
		unsigned long valid = word->depth >= BITS_PER_LONG ? ~0UL : (1UL << word->depth) - 1;

		weight += hweight_long(word->word & valid);
	}
	return weight;
}
EXPORT_SYMBOL_GPL(sbitmap_weight);

void sbitmap_show(struct sbitmap *sb, struct seq_file *m)
{
	seq_printf(m, "depth=%u\n", sb->depth);
	seq_printf(m, "busy=%u\n", sbitmap_weight(sb));
	seq_printf(m, "bits_per_word=%u\n", 1U << sb->shift);
	seq_printf(m, "map_nr=%u\n", sb->map_nr);
}
EXPORT_SYMBOL_GPL(sbitmap_show);

} /* extern "C" */

/* "%08x:" before every 16th byte, a space before every even one. */
static void emit_byte(struct seq_file *m, unsigned int offset, u8 byte)
{
	if ((offset & 0xf) == 0) {
		if (offset != 0)
			seq_putc(m, '\n');
		seq_printf(m, "%08x:", offset);
	}
	if ((offset & 0x1) == 0)
		seq_putc(m, ' ');
	seq_printf(m, "%02x", byte);
}

/* The valid bits of all words packed in tag order, tag 0 in bit 0. */
extern "C" void sbitmap_bitmap_show(struct sbitmap *sb, struct seq_file *m)
{
	u8 byte = 0;
	unsigned int byte_bits = 0;
	unsigned int offset = 0;

	for (unsigned int i = 0; i < sb->map_nr; i++) {
		unsigned long word = READ_ONCE(sb->map[i].word);
		unsigned int word_bits = (unsigned int)READ_ONCE(sb->map[i].depth);

		while (word_bits > 0) {
			unsigned int bits = min(8 - byte_bits, word_bits);

			byte |= (u8)((word & ((1UL << bits) - 1)) << byte_bits);
			byte_bits += bits;
			if (byte_bits == 8) {
				emit_byte(m, offset, byte);
				byte = 0;
				byte_bits = 0;
				offset++;
			}
			word >>= bits;
			word_bits -= bits;
		}
	}
	if (byte_bits) {
		emit_byte(m, offset, byte);
		offset++;
	}
	if (offset)
		seq_putc(m, '\n');
}
EXPORT_SYMBOL_GPL(sbitmap_bitmap_show);

/* One wake-up per batch of frees; the batch counts only the bits that the
 * shallowest caller can use, spread over the eight queues. */
static unsigned int sbq_calc_wake_batch(struct sbitmap_queue *sbq, unsigned int depth)
{
	unsigned int bits_per_word = 1U << sbq->sb.shift;
	unsigned int shallow_depth = min(bits_per_word, sbq->min_shallow_depth);
	unsigned int usable = (depth >> sbq->sb.shift) * shallow_depth +
			      min(depth & (bits_per_word - 1), shallow_depth);

	return clamp(usable / SBQ_WAIT_QUEUES, 1U, (unsigned int)SBQ_WAKE_BATCH);
}

static void sbitmap_queue_update_wake_batch(struct sbitmap_queue *sbq, unsigned int depth)
{
	unsigned int wake_batch = sbq_calc_wake_batch(sbq, depth);

	if (sbq->wake_batch != wake_batch) {
		WRITE_ONCE(sbq->wake_batch, wake_batch);
		/* Each queue restarts its count with the new batch at its
		 * next free. */
		smp_mb();
		for (int i = 0; i < SBQ_WAIT_QUEUES; i++)
			atomic_set(&sbq->ws[i].wait_cnt, 1);
	}
}

static int sbq_index_inc(int index)
{
	return (index + 1) & (SBQ_WAIT_QUEUES - 1);
}

extern "C" {

int sbitmap_queue_init_node(struct sbitmap_queue *sbq, unsigned int depth, int shift,
			    bool round_robin, gfp_t flags, int node)
{
	int ret = sbitmap_init_node(&sbq->sb, depth, shift, flags, node);
	int i;

	if (ret)
		return ret;

	sbq->alloc_hint = alloc_percpu_gfp(unsigned int, flags);
	if (!sbq->alloc_hint) {
		sbitmap_free(&sbq->sb);
		return -ENOMEM;
	}
	if (depth && !round_robin)
		for_each_possible_cpu (i)
			*per_cpu_ptr(sbq->alloc_hint, i) = prandom_u32() % depth;

	sbq->min_shallow_depth = UINT_MAX;
	sbq->wake_batch = sbq_calc_wake_batch(sbq, depth);
	atomic_set(&sbq->wake_index, 0);

	sbq->ws = static_cast<struct sbq_wait_state *>(
		kzalloc_node(SBQ_WAIT_QUEUES * sizeof(*sbq->ws), flags, node));
	if (!sbq->ws) {
		free_percpu(sbq->alloc_hint);
		sbitmap_free(&sbq->sb);
		return -ENOMEM;
	}
	for (i = 0; i < SBQ_WAIT_QUEUES; i++) {
		init_waitqueue_head(&sbq->ws[i].wait);
		atomic_set(&sbq->ws[i].wait_cnt, sbq->wake_batch);
	}
	sbq->round_robin = round_robin;
	return 0;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_init_node);

void sbitmap_queue_resize(struct sbitmap_queue *sbq, unsigned int depth)
{
	sbitmap_queue_update_wake_batch(sbq, depth);
	sbitmap_resize(&sbq->sb, depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_resize);

} /* extern "C" */

/* After a search from hint found nr (-1: the map is full). */
static void update_alloc_hint(struct sbitmap_queue *sbq, unsigned int hint, unsigned int depth,
			      int nr)
{
	if (nr == -1) {
		this_cpu_write(*sbq->alloc_hint, 0);
	} else if ((unsigned int)nr == hint || unlikely(sbq->round_robin)) {
		hint = nr + 1;
		if (hint >= depth - 1)
			hint = 0;
		this_cpu_write(*sbq->alloc_hint, hint);
	}
}

static unsigned int current_hint(struct sbitmap_queue *sbq, unsigned int depth)
{
	unsigned int hint = this_cpu_read(*sbq->alloc_hint);

	if (unlikely(hint >= depth)) {
		hint = depth ? prandom_u32() % depth : 0;
		this_cpu_write(*sbq->alloc_hint, hint);
	}
	return hint;
}

extern "C" {

/* Callers keep their CPU pinned and note it for the free. */
int __sbitmap_queue_get(struct sbitmap_queue *sbq)
{
	unsigned int depth = READ_ONCE(sbq->sb.depth);
	unsigned int hint = current_hint(sbq, depth);
	int nr = sbitmap_get(&sbq->sb, hint, sbq->round_robin);

	update_alloc_hint(sbq, hint, depth, nr);
	return nr;
}
EXPORT_SYMBOL_GPL(__sbitmap_queue_get);

int __sbitmap_queue_get_shallow(struct sbitmap_queue *sbq, unsigned int shallow_depth)
{
	WARN_ON_ONCE(shallow_depth < sbq->min_shallow_depth);

	unsigned int depth = READ_ONCE(sbq->sb.depth);
	unsigned int hint = current_hint(sbq, depth);
	int nr = sbitmap_get_shallow(&sbq->sb, hint, shallow_depth);

	update_alloc_hint(sbq, hint, depth, nr);
	return nr;
}
EXPORT_SYMBOL_GPL(__sbitmap_queue_get_shallow);

} /* extern "C" */

/* The queue to serve next: the first with waiters from wake_index on. */
static struct sbq_wait_state *sbq_wake_ptr(struct sbitmap_queue *sbq)
{
	int wake_index = atomic_read(&sbq->wake_index);

	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[wake_index];

		if (waitqueue_active(&ws->wait)) {
			int o = atomic_read(&sbq->wake_index);

			if (wake_index != o)
				atomic_cmpxchg(&sbq->wake_index, o, wake_index);
			return ws;
		}
		wake_index = sbq_index_inc(wake_index);
	}
	return nullptr;
}

/* One step of the batch wake-up; true when the caller must retry. */
static bool __sbq_wake_up(struct sbitmap_queue *sbq)
{
	struct sbq_wait_state *ws = sbq_wake_ptr(sbq);

	if (!ws)
		return false;

	int wait_cnt = atomic_dec_return(&ws->wait_cnt);
	if (wait_cnt > 0)
		return false;

	smp_mb__before_atomic();
	unsigned int wake_batch = READ_ONCE(sbq->wake_batch);
	/* Only the free that resets the count wakes; a lost exchange means
	 * another CPU is handling this queue. */
	if (atomic_cmpxchg(&ws->wait_cnt, wait_cnt, (int)wake_batch) != wait_cnt)
		return true;

	int o = atomic_read(&sbq->wake_index);
	atomic_cmpxchg(&sbq->wake_index, o, sbq_index_inc(o));
	__wake_up(&ws->wait, TASK_NORMAL, (int)wake_batch, nullptr);
	return false;
}

extern "C" {

void sbitmap_queue_wake_up(struct sbitmap_queue *sbq)
{
	while (__sbq_wake_up(sbq))
		;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_wake_up);

void sbitmap_queue_clear(struct sbitmap_queue *sbq, unsigned int nr, unsigned int cpu)
{
	clear_bit(sb_bit(&sbq->sb, nr), &sbq->sb.map[sb_index(&sbq->sb, nr)].word);
	/* The locked clear orders the free before the look for waiters. */
	smp_mb__after_atomic();
	sbitmap_queue_wake_up(sbq);
	if (likely(!sbq->round_robin && nr < sbq->sb.depth))
		*per_cpu_ptr(sbq->alloc_hint, cpu) = nr;
}
EXPORT_SYMBOL_GPL(sbitmap_queue_clear);

void sbitmap_queue_wake_all(struct sbitmap_queue *sbq)
{
	smp_mb();
	int wake_index = atomic_read(&sbq->wake_index);
	for (int i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[wake_index];

		if (waitqueue_active(&ws->wait))
			wake_up(&ws->wait);
		wake_index = sbq_index_inc(wake_index);
	}
}
EXPORT_SYMBOL_GPL(sbitmap_queue_wake_all);

void sbitmap_queue_min_shallow_depth(struct sbitmap_queue *sbq, unsigned int min_shallow_depth)
{
	sbq->min_shallow_depth = min_shallow_depth;
	sbitmap_queue_update_wake_batch(sbq, sbq->sb.depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_min_shallow_depth);

void sbitmap_queue_show(struct sbitmap_queue *sbq, struct seq_file *m)
{
	bool first = true;
	int i;

	sbitmap_show(&sbq->sb, m);

	seq_puts(m, "alloc_hint={");
	for_each_possible_cpu (i) {
		if (!first)
			seq_puts(m, ", ");
		first = false;
		seq_printf(m, "%u", *per_cpu_ptr(sbq->alloc_hint, i));
	}
	seq_puts(m, "}\n");

	seq_printf(m, "wake_batch=%u\n", sbq->wake_batch);
	seq_printf(m, "wake_index=%d\n", atomic_read(&sbq->wake_index));

	seq_puts(m, "ws={\n");
	for (i = 0; i < SBQ_WAIT_QUEUES; i++) {
		struct sbq_wait_state *ws = &sbq->ws[i];

		seq_printf(m, "\t{.wait_cnt=%d, .wait=%s},\n", atomic_read(&ws->wait_cnt),
			   waitqueue_active(&ws->wait) ? "active" : "inactive");
	}
	seq_puts(m, "}\n");

	seq_printf(m, "round_robin=%d\n", sbq->round_robin);
	seq_printf(m, "min_shallow_depth=%u\n", sbq->min_shallow_depth);
}
EXPORT_SYMBOL_GPL(sbitmap_queue_show);

} /* extern "C" */
