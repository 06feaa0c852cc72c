/* The text of /proc/crypto: one block of "label: value" lines per record
 * on the algorithm list, larvals included, newest first, each ending with
 * an empty line.  A whole pass holds crypto_alg_sem for reading, so the
 * list cannot change under the reader. */
#include <tarel/init.h>
#include <tarel/list.h>
#include <tarel/module.h>
#include <tarel/seq_file.h>

#include "internal.h"

static void *c_start(struct seq_file *m, loff_t *pos)
{
	struct list_head *lh;
	loff_t n = *pos;

	down_read(&crypto_alg_sem);
	list_for_each(lh, &crypto_alg_list) {
		if (n-- == 0)
			return lh;
	}
	return nullptr;
}

static void *c_next(struct seq_file *m, void *p, loff_t *pos)
{
	struct list_head *lh = ((struct list_head *)p)->next;

	++*pos;
	return lh == &crypto_alg_list ? nullptr : lh;
}

static void c_stop(struct seq_file *m, void *p)
{
	up_read(&crypto_alg_sem);
}

static int c_show(struct seq_file *m, void *p)
{
	struct crypto_alg *alg = list_entry((struct list_head *)p, struct crypto_alg, cra_list);

	seq_printf(m, "name         : %s\n", alg->cra_name);
	seq_printf(m, "driver       : %s\n", alg->cra_driver_name);
	seq_printf(m, "module       : %s\n", module_name(alg->cra_module));
	seq_printf(m, "priority     : %d\n", alg->cra_priority);
	seq_printf(m, "refcnt       : %u\n", refcount_read(&alg->cra_refcnt));
	seq_printf(m, "selftest     : %s\n", (alg->cra_flags & CRA_TESTED) ? "passed" : "unknown");
	seq_printf(m, "internal     : %s\n", (alg->cra_flags & CRA_INTERNAL) ? "yes" : "no");

	if (alg->cra_flags & CRA_LARVAL) {
		seq_printf(m, "type         : larval\n");
		seq_printf(m, "flags        : 0x%x\n", alg->cra_flags);
	} else if (alg->cra_type && alg->cra_type->show) {
		alg->cra_type->show(m, alg);
	} else {
		switch (alg->cra_flags & CRA_TYPE_MASK) {
		case CRA_TYPE_CIPHER:
			seq_printf(m, "type         : cipher\n");
			seq_printf(m, "blocksize    : %u\n", alg->cra_blocksize);
			seq_printf(m, "min keysize  : %u\n", alg->cra_cipher.cia_min_keysize);
			seq_printf(m, "max keysize  : %u\n", alg->cra_cipher.cia_max_keysize);
			break;
		case CRA_TYPE_COMPRESS:
			seq_printf(m, "type         : compression\n");
			break;
		default:
			seq_printf(m, "type         : unknown\n");
			break;
		}
	}

	seq_putc(m, '\n');
	return 0;
}

const struct seq_operations crypto_seq_ops = {
	.start = c_start,
	.stop = c_stop,
	.next = c_next,
	.show = c_show,
};

/* Temporary: /proc arrives with the proc file system; this then creates
 * "crypto" with proc_create_seq_private("crypto", 0, NULL,
 * &crypto_seq_ops, 0, NULL) (mode 0: readable by all). */
extern "C" int __init crypto_algapi_init(void)
{
	return 0;
}

device_initcall(crypto_algapi_init);
