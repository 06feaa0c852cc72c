/* Waiting for a bit of a word, or for a variable, without a wait queue in
 * every object: all such waiters share a table of 256 wait queues chosen
 * by a hash of the address, and each entry's wake function checks that a
 * wake-up is meant for it. */
#ifndef _TAREL_WAIT_BIT_H
#define _TAREL_WAIT_BIT_H

#include <tarel/init.h>
#include <tarel/wait.h>

struct wait_bit_key {
	void *flags;
	int bit_nr; /* -1 for a variable wait */
	unsigned long timeout;
};

struct wait_bit_queue_entry {
	struct wait_bit_key key;
	struct wait_queue_entry wq_entry;
};

#define __WAIT_BIT_KEY_INITIALIZER(word, bit) { word, bit, 0 }

/* Waits while the bit is set: returns 0 to go on waiting, or an error. */
typedef int wait_bit_action_f(struct wait_bit_key *key, int mode);

extern "C" {
void __init wait_bit_init(void);
struct wait_queue_head *bit_waitqueue(void *word, int bit);
struct wait_queue_head *__var_waitqueue(void *p);

int __wait_on_bit(struct wait_queue_head *wq_head, struct wait_bit_queue_entry *wbq_entry,
		  wait_bit_action_f *action, unsigned int mode);
int __wait_on_bit_lock(struct wait_queue_head *wq_head, struct wait_bit_queue_entry *wbq_entry,
		       wait_bit_action_f *action, unsigned int mode);
void __wake_up_bit(struct wait_queue_head *wq_head, void *word, int bit);
int out_of_line_wait_on_bit(void *word, int bit, wait_bit_action_f *action, unsigned int mode);
int out_of_line_wait_on_bit_timeout(void *word, int bit, wait_bit_action_f *action,
				    unsigned int mode, unsigned long timeout);
int out_of_line_wait_on_bit_lock(void *word, int bit, wait_bit_action_f *action,
				 unsigned int mode);
/* Wakes the waiters of the bit; the caller orders its change of the bit
 * before this with a full barrier. */
void wake_up_bit(void *word, int bit);
void wake_up_var(void *var);
void init_wait_var_entry(struct wait_bit_queue_entry *wbq_entry, void *var, int flags);

int wake_bit_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);
int var_wake_function(struct wait_queue_entry *wq_entry, unsigned mode, int sync, void *key);

int bit_wait(struct wait_bit_key *key, int mode);
int bit_wait_io(struct wait_bit_key *key, int mode);
int bit_wait_timeout(struct wait_bit_key *key, int mode);
int bit_wait_io_timeout(struct wait_bit_key *key, int mode);
}

#define DEFINE_WAIT_BIT(name, word, bit)                                         \
	struct wait_bit_queue_entry name = {                                     \
		__WAIT_BIT_KEY_INITIALIZER(word, bit),                           \
		{ 0, current, wake_bit_function, { &(name).wq_entry.entry, &(name).wq_entry.entry } } }

/* Sleeps (in mode) until bit of word is clear: 0, or the action's error
 * (-EINTR for a signal when mode allows one). */
static inline int wait_on_bit(unsigned long *word, int bit, unsigned mode)
{
	if (!test_bit(bit, word))
		return 0;
	return out_of_line_wait_on_bit(word, bit, bit_wait, mode);
}

static inline int wait_on_bit_io(unsigned long *word, int bit, unsigned mode)
{
	if (!test_bit(bit, word))
		return 0;
	return out_of_line_wait_on_bit(word, bit, bit_wait_io, mode);
}

static inline int wait_on_bit_timeout(unsigned long *word, int bit, unsigned mode,
				      unsigned long timeout)
{
	if (!test_bit(bit, word))
		return 0;
	return out_of_line_wait_on_bit_timeout(word, bit, bit_wait_timeout, mode, timeout);
}

/* Sleeps until it could set the bit itself (a bit lock): 0 with it set. */
static inline int wait_on_bit_lock(unsigned long *word, int bit, unsigned mode)
{
	if (!test_and_set_bit(bit, word))
		return 0;
	return out_of_line_wait_on_bit_lock(word, bit, bit_wait, mode);
}

#define ___wait_var_event(var, condition, state, exclusive, ret, cmd)            \
	({                                                                       \
		__label__ __out;                                                 \
		struct wait_queue_head *__wq_head = __var_waitqueue(var);        \
		struct wait_bit_queue_entry __wbq_entry;                         \
		long __ret = ret;                                                \
                                                                                 \
		init_wait_var_entry(&__wbq_entry, var, exclusive ? WQ_FLAG_EXCLUSIVE : 0); \
		for (;;) {                                                       \
			long __int = prepare_to_wait_event(__wq_head, &__wbq_entry.wq_entry, state); \
                                                                                 \
			if (condition)                                           \
				break;                                           \
			if (___wait_is_interruptible(state) && __int) {          \
				__ret = __int;                                   \
				goto __out;                                      \
			}                                                        \
			cmd;                                                     \
		}                                                                \
		finish_wait(__wq_head, &__wbq_entry.wq_entry);                   \
	__out:                                                                   \
		__ret;                                                           \
	})

/* Sleeps until condition, woken by wake_up_var(var). */
#define wait_var_event(var, condition)                                           \
	do {                                                                     \
		if (condition)                                                   \
			break;                                                   \
		(void)___wait_var_event(var, condition, TASK_UNINTERRUPTIBLE, 0, 0, schedule()); \
	} while (0)

#endif
