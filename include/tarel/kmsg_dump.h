/* Log dumpers: clients that receive a copy of the kernel log when the
 * system fails or goes down, and pull it through their own iterator. */
#ifndef _TAREL_KMSG_DUMP_H
#define _TAREL_KMSG_DUMP_H

#include <tarel/list.h>
#include <tarel/types.h>

enum kmsg_dump_reason {
	KMSG_DUMP_UNDEF = 0,
	KMSG_DUMP_PANIC = 1,
	KMSG_DUMP_OOPS = 2,
	KMSG_DUMP_EMERG = 3,
	KMSG_DUMP_RESTART = 4,
	KMSG_DUMP_HALT = 5,
	KMSG_DUMP_POWEROFF = 6,
};

/* Owned by the client and registered by reference; the iterator fields
 * are private to the dump code. */
struct kmsg_dumper {
	struct list_head list;
	void (*dump)(struct kmsg_dumper *dumper, enum kmsg_dump_reason reason);
	enum kmsg_dump_reason max_reason;	/* highest reason wanted; 0 = all */
	bool active;				/* only while dump() runs */
	bool registered;

	u32 cur_idx;	/* oldest record not yet returned line by line */
	u32 next_idx;	/* end of the range still to return */
	u64 cur_seq;
	u64 next_seq;
};

extern "C" {
void kmsg_dump(enum kmsg_dump_reason reason);
[[nodiscard]] int kmsg_dump_register(struct kmsg_dumper *dumper);
int kmsg_dump_unregister(struct kmsg_dumper *dumper);
/* One record, oldest first; false at the end or outside dump(). */
bool kmsg_dump_get_line(struct kmsg_dumper *dumper, bool syslog, char *line, size_t size,
			size_t *len);
bool kmsg_dump_get_line_nolock(struct kmsg_dumper *dumper, bool syslog, char *line,
			       size_t size, size_t *len);
/* The newest records that fit, then the older ones on the next calls. */
bool kmsg_dump_get_buffer(struct kmsg_dumper *dumper, bool syslog, char *buf, size_t size,
			  size_t *len);
void kmsg_dump_rewind(struct kmsg_dumper *dumper);
void kmsg_dump_rewind_nolock(struct kmsg_dumper *dumper);

extern bool always_kmsg_dump;
}

#endif
