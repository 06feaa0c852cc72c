/* Shared helpers of the kernel log host tests: access to the log's
 * internals, a small log buffer to work in, and a fake console that
 * captures what it is given. */
#ifndef TESTS_HOST_KERNEL_PRINTK_PRINTK_HOST_H
#define TESTS_HOST_KERNEL_PRINTK_PRINTK_HOST_H

#include <string>
#include <vector>

#include "khost.h"
#include "../../../../kernel/printk/internal.h"

extern "C" {
extern u64 tarel_host_clock_ns;
extern __thread unsigned long tarel_host_eflags;
}

/* Points the log at buf (len bytes, a power of two) and empties it. */
inline void use_log_buffer(char *buf, u32 len)
{
	log_buf = buf;
	log_buf_len = len;
	log_first_seq = log_next_seq = 0;
	log_first_idx = log_next_idx = 0;
	clear_seq = syslog_seq = console_seq = 0;
	clear_idx = syslog_idx = console_idx = 0;
	exclusive_console_stop_seq = 0;
}

struct record {
	int level;
	int facility;
	int flags;
	u64 ts_nsec;
	std::string text;
	std::string dict;
};

/* Every record from the oldest to the newest. */
inline std::vector<record> log_records()
{
	std::vector<record> out;
	u32 idx = log_first_idx;

	for (u64 seq = log_first_seq; seq < log_next_seq; seq++) {
		const struct printk_log *msg = log_from_idx(idx);
		out.push_back({ msg->level, msg->facility, msg->flags, msg->ts_nsec,
				std::string(log_text(msg), msg->text_len),
				std::string(log_dict(msg), msg->dict_len) });
		idx = log_next(idx);
	}
	return out;
}

/* A console that records every write. */
struct fake_console {
	struct console con {};
	std::string out;
	int setup_result = 0;
	int setup_calls = 0;
	std::string last_options;

	static fake_console *of(struct console *c)
	{
		return reinterpret_cast<fake_console *>(reinterpret_cast<char *>(c) -
							offsetof(fake_console, con));
	}
	static void write(struct console *c, const char *s, unsigned int n)
	{
		of(c)->out.append(s, n);
	}
	static int setup(struct console *c, char *options)
	{
		fake_console *f = of(c);

		f->setup_calls++;
		f->last_options = options ? options : "(null)";
		return f->setup_result;
	}
	static struct tty_driver *device(struct console *c, int *index)
	{
		*index = c->index;
		return reinterpret_cast<struct tty_driver *>(c);
	}

	fake_console(const char *name, short flags = CON_PRINTBUFFER, short index = -1,
		     bool with_device = false)
	{
		strncpy(con.name, name, sizeof(con.name) - 1);
		con.write = write;
		con.setup = setup;
		con.device = with_device ? device : nullptr;
		con.flags = flags;
		con.index = index;
	}
};

#endif
