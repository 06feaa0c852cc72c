/* For in-kernel suites: the /proc/crypto text through the sequence
 * operations, and a look into one algorithm's block of it. */
#ifndef _CRYPTO_PROC_TEXT_KTEST_H
#define _CRYPTO_PROC_TEXT_KTEST_H

#include <tarel/crypto.h>
#include <tarel/seq_file.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>

#include "internal.h"

#define TEXT_SIZE (64 * 1024)

static inline bool crypto_text(char *buf, size_t size)
{
	struct seq_file m = {};
	loff_t pos = 0;
	void *p;

	m.buf = buf;
	m.size = size;
	for (p = crypto_seq_ops.start(&m, &pos); p; p = crypto_seq_ops.next(&m, p, &pos))
		crypto_seq_ops.show(&m, p);
	crypto_seq_ops.stop(&m, p);
	if (seq_has_overflowed(&m))
		return false;
	buf[m.count] = 0;
	return true;
}

/* The lines from "driver       : <driver>\n" to the block's end contain
 * lines. */
static inline bool block_has(const char *text, const char *driver, const char *lines)
{
	char key[CRYPTO_MAX_ALG_NAME + 32];
	const char *p, *end;

	snprintf(key, sizeof(key), "\ndriver       : %s\n", driver);
	p = strstr(text, key);
	if (!p)
		return false;
	end = strstr(p, "\n\n");
	p = strstr(p, lines);
	return p && end && p < end + 1;
}

#endif
