/* Log dumpers.
 *
 * kmsg_dump hands the log to every registered dumper when the system
 * fails or goes down.  Each dumper reads through its own iterator (the
 * cur and next positions in its kmsg_dumper), which never moves the log or
 * any other reader; the iterator works only while the dumper's callback
 * runs.  The dumper list is changed under dump_list_lock and walked under
 * RCU, so a dump in panic context takes no lock but logbuf_lock, briefly. */
#define TAREL_MODNAME "printk"
#include <tarel/kmsg_dump.h>
#include <tarel/moduleparam.h>
#include <tarel/rcupdate.h>

#include "internal.h"

extern "C" {
bool always_kmsg_dump;
}
module_param_named(always_kmsg_dump, always_kmsg_dump, bool, 0644);

static LIST_HEAD(dump_list);
static DEFINE_SPINLOCK(dump_list_lock);

/* RCU-safe list changes: a reader walking forwards sees either the old or
 * the new list, never a half-linked entry. */
static void dump_list_add_tail_rcu(struct list_head *entry, struct list_head *head)
{
	struct list_head *prev = head->prev;

	entry->next = head;
	entry->prev = prev;
	rcu_assign_pointer(prev->next, entry);
	head->prev = entry;
}

static void dump_list_del_rcu(struct list_head *entry)
{
	entry->next->prev = entry->prev;
	WRITE_ONCE(entry->prev->next, entry->next);
	/* The forward link stays valid for readers still on the entry. */
	entry->prev = (struct list_head *)0xdead000000000200UL;
}

extern "C" int kmsg_dump_register(struct kmsg_dumper *dumper)
{
	int err = -EBUSY;

	if (!dumper->dump)
		return -EINVAL;

	spin_lock(&dump_list_lock);
	if (!dumper->registered) {
		dumper->registered = true;
		dump_list_add_tail_rcu(&dumper->list, &dump_list);
		err = 0;
	}
	spin_unlock(&dump_list_lock);
	return err;
}

extern "C" int kmsg_dump_unregister(struct kmsg_dumper *dumper)
{
	int err = -EINVAL;

	spin_lock(&dump_list_lock);
	if (dumper->registered) {
		dumper->registered = false;
		dump_list_del_rcu(&dumper->list);
		err = 0;
	}
	spin_unlock(&dump_list_lock);
	/* No dump may still be using the dumper when the caller frees it. */
	synchronize_rcu();
	return err;
}

extern "C" void kmsg_dump_rewind_nolock(struct kmsg_dumper *dumper)
{
	dumper->cur_seq = clear_seq;
	dumper->cur_idx = clear_idx;
	dumper->next_seq = log_next_seq;
	dumper->next_idx = log_next_idx;
}

extern "C" void kmsg_dump_rewind(struct kmsg_dumper *dumper)
{
	unsigned long flags;

	logbuf_lock_irqsave(flags);
	kmsg_dump_rewind_nolock(dumper);
	logbuf_unlock_irqrestore(flags);
}

extern "C" void kmsg_dump(enum kmsg_dump_reason reason)
{
	struct list_head *pos;

	if (reason > KMSG_DUMP_OOPS && !always_kmsg_dump)
		return;

	rcu_read_lock();
	for (pos = rcu_dereference(dump_list.next); pos != &dump_list;
	     pos = rcu_dereference(pos->next)) {
		struct kmsg_dumper *dumper = list_entry(pos, struct kmsg_dumper, list);

		if (dumper->max_reason && reason > dumper->max_reason)
			continue;

		/* The iterator is usable only while the callback runs. */
		dumper->active = true;
		kmsg_dump_rewind(dumper);
		dumper->dump(dumper, reason);
		dumper->active = false;
	}
	rcu_read_unlock();
}

/* A reader that fell behind the oldest record starts again there. */
static void dumper_catch_up(struct kmsg_dumper *dumper)
{
	if (dumper->cur_seq < log_first_seq) {
		dumper->cur_seq = log_first_seq;
		dumper->cur_idx = log_first_idx;
	}
}

extern "C" bool kmsg_dump_get_line_nolock(struct kmsg_dumper *dumper, bool syslog, char *line,
					  size_t size, size_t *len)
{
	struct printk_log *msg;
	size_t l = 0;
	bool ret = false;

	if (!dumper->active)
		goto out;

	dumper_catch_up(dumper);

	/* The end is the log's current end, not next_seq: records stored
	 * while the dump runs are returned too. */
	if (dumper->cur_seq >= log_next_seq)
		goto out;

	msg = log_from_idx(dumper->cur_idx);
	l = msg_print_text(msg, syslog, line, size);

	dumper->cur_idx = log_next(dumper->cur_idx);
	dumper->cur_seq++;
	ret = true;
out:
	if (len)
		*len = l;
	return ret;
}

extern "C" bool kmsg_dump_get_line(struct kmsg_dumper *dumper, bool syslog, char *line,
				   size_t size, size_t *len)
{
	unsigned long flags;
	bool ret;

	logbuf_lock_irqsave(flags);
	ret = kmsg_dump_get_line_nolock(dumper, syslog, line, size, len);
	logbuf_unlock_irqrestore(flags);
	return ret;
}

extern "C" bool kmsg_dump_get_buffer(struct kmsg_dumper *dumper, bool syslog, char *buf,
				     size_t size, size_t *len)
{
	unsigned long flags;
	u64 seq, next_seq;
	u32 idx, next_idx;
	size_t l = 0;
	bool ret = false;

	if (!dumper->active)
		goto out;

	logbuf_lock_irqsave(flags);
	dumper_catch_up(dumper);

	if (dumper->cur_seq >= dumper->next_seq) {
		logbuf_unlock_irqrestore(flags);
		goto out;
	}

	/* The rendered length of everything still to return. */
	seq = dumper->cur_seq;
	idx = dumper->cur_idx;
	while (seq < dumper->next_seq) {
		l += msg_print_text(log_from_idx(idx), syslog, nullptr, 0);
		idx = log_next(idx);
		seq++;
	}

	/* Drop the oldest records until the rest fits: this chunk is the
	 * newest part of the range. */
	seq = dumper->cur_seq;
	idx = dumper->cur_idx;
	while (l >= size && seq < dumper->next_seq) {
		l -= msg_print_text(log_from_idx(idx), syslog, nullptr, 0);
		idx = log_next(idx);
		seq++;
	}

	/* The next call returns the records before this chunk. */
	next_seq = seq;
	next_idx = idx;

	l = 0;
	while (seq < dumper->next_seq) {
		l += msg_print_text(log_from_idx(idx), syslog, buf + l, size - l);
		idx = log_next(idx);
		seq++;
	}

	dumper->next_seq = next_seq;
	dumper->next_idx = next_idx;
	ret = true;
	logbuf_unlock_irqrestore(flags);
out:
	if (len)
		*len = l;
	return ret;
}
