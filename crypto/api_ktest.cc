/* In-kernel suite of the algorithm registry on fake algorithms and a fake
 * template: lookups and their tie-breaks, registration checks, larvals
 * shared by concurrent lookups, instances built by the manager and torn
 * down when superseded or when their inner algorithm goes, transform
 * allocation, the single-block front end, the scatter walk and the text of
 * /proc/crypto.
 *
 * A listener placed on crypto_chain ahead of the manager gives the fakes
 * named "fakefail-..." a failed test and holds the test of "fakehold-..."
 * until a case reports it; every other registration goes to the manager. */
#include <crypto/algapi.h>
#include <crypto/scatterwalk.h>
#include <tarel/completion.h>
#include <tarel/delay.h>
#include <tarel/err.h>
#include <tarel/gfp.h>
#include <tarel/kmod.h>
#include <tarel/kthread.h>
#include <tarel/ktest.h>
#include <tarel/mm.h>
#include <tarel/preempt.h>
#include <tarel/seq_file.h>
#include <tarel/slab.h>
#include <tarel/sprintf.h>
#include <tarel/string.h>
#include <tarel/vmalloc.h>

#include "internal.h"

/* --- Fake single-block ciphers --- */

struct fake_cipher_ctx {
	u8 key[32];
	unsigned int keylen;
};

static atomic_t fake_misaligned_calls;
static atomic_t fake_misaligned_keys;

static int fake_setkey(struct crypto_tfm *tfm, const u8 *key, unsigned int keylen)
{
	struct fake_cipher_ctx *ctx = (struct fake_cipher_ctx *)crypto_tfm_ctx(tfm);

	if ((unsigned long)key & crypto_tfm_alg_alignmask(tfm))
		atomic_inc(&fake_misaligned_keys);
	memcpy(ctx->key, key, keylen);
	ctx->keylen = keylen;
	return 0;
}

/* XOR with the key and a constant: its own inverse. */
static void fake_crypt(struct crypto_tfm *tfm, u8 *dst, const u8 *src)
{
	struct fake_cipher_ctx *ctx = (struct fake_cipher_ctx *)crypto_tfm_ctx(tfm);

	if (((unsigned long)dst | (unsigned long)src) & crypto_tfm_alg_alignmask(tfm))
		atomic_inc(&fake_misaligned_calls);
	for (unsigned int i = 0; i < crypto_tfm_alg_blocksize(tfm); i++)
		dst[i] = src[i] ^ 0x5a ^ (ctx->keylen ? ctx->key[i % ctx->keylen] : 0);
}

static void fake_init_cipher(struct crypto_alg *alg, const char *name, const char *driver,
			     int prio, u32 flags)
{
	memset(alg, 0, sizeof(*alg));
	strlcpy(alg->cra_name, name, CRYPTO_MAX_ALG_NAME);
	strlcpy(alg->cra_driver_name, driver, CRYPTO_MAX_ALG_NAME);
	alg->cra_flags = CRA_TYPE_CIPHER | flags;
	alg->cra_blocksize = 16;
	alg->cra_ctxsize = sizeof(struct fake_cipher_ctx);
	alg->cra_priority = prio;
	alg->cra_cipher.cia_min_keysize = 0;
	alg->cra_cipher.cia_max_keysize = 32;
	alg->cra_cipher.cia_setkey = fake_setkey;
	alg->cra_cipher.cia_encrypt = fake_crypt;
	alg->cra_cipher.cia_decrypt = fake_crypt;
}

/* The fakes a case registered, unregistered and freed when it ends (the
 * case frees its transforms first). */
struct fake_set {
	struct crypto_alg *algs[16];
	unsigned int n = 0;

	fake_set() = default;
	fake_set(const fake_set &) = delete;
	fake_set &operator=(const fake_set &) = delete;

	struct crypto_alg *add(const char *name, const char *driver, int prio, u32 flags = 0)
	{
		if (n == ARRAY_SIZE(algs))
			return nullptr;
		struct crypto_alg *alg = (struct crypto_alg *)kzalloc(sizeof(*alg), GFP_KERNEL);
		if (!alg)
			return nullptr;
		fake_init_cipher(alg, name, driver, prio, flags);
		algs[n++] = alg;
		return alg;
	}

	/* Adds and registers: the registration's result. */
	int reg(const char *name, const char *driver, int prio, u32 flags = 0)
	{
		struct crypto_alg *alg = add(name, driver, prio, flags);

		return alg ? crypto_register_alg(alg) : -ENOMEM;
	}

	~fake_set()
	{
		while (n) {
			struct crypto_alg *alg = algs[--n];

			crypto_unregister_alg(alg);
			kfree(alg);
		}
	}
};

static const char *tfm_driver(struct crypto_cipher *tfm)
{
	return crypto_tfm_alg_driver_name(crypto_cipher_tfm(tfm));
}

/* The driver name a lookup by name yields, into buf; or the error. */
static int lookup_driver(const char *name, u32 type, u32 mask, char *buf)
{
	struct crypto_cipher *tfm = crypto_alloc_cipher(name, type, mask);

	if (IS_ERR(tfm))
		return PTR_ERR(tfm);
	strlcpy(buf, tfm_driver(tfm), CRYPTO_MAX_ALG_NAME);
	crypto_free_cipher(tfm);
	return 0;
}

/* --- The test-verdict listener --- */

static char held_driver[CRYPTO_MAX_ALG_NAME];
static DECLARE_COMPLETION(held_seen);

static int verdict_listener(struct notifier_block *nb, unsigned long msg, void *data)
{
	struct crypto_alg *alg = (struct crypto_alg *)data;

	if (msg != CRYPTO_MSG_ALG_REGISTER)
		return NOTIFY_DONE;
	if (!strncmp(alg->cra_driver_name, "fakefail-", 9)) {
		crypto_alg_tested(alg->cra_driver_name, -EINVAL);
		return NOTIFY_STOP;
	}
	if (!strncmp(alg->cra_driver_name, "fakehold-", 9)) {
		strlcpy(held_driver, alg->cra_driver_name, sizeof(held_driver));
		complete(&held_seen);
		return NOTIFY_STOP;
	}
	return NOTIFY_DONE;
}

/* Ahead of the manager's notifier (priority 0). */
static struct notifier_block verdict_nb = {
	.notifier_call = verdict_listener,
	.priority = 10,
};

/* --- The fake template "faketmpl(inner[,1])": a single-block cipher on
 * its inner one; a second argument of 1 makes its spawn tell apart inner
 * algorithms that need a fallback.  Its transforms hold no inner
 * transform, so an inner algorithm can go while they live. --- */

static atomic_t tmpl_creates;
static unsigned int tmpl_delay_ms;
static int tmpl_create_err;
static char tmpl_freed[8][CRYPTO_MAX_ALG_NAME];
static atomic_t tmpl_nr_freed;
/* Instances registered and not yet freed. */
static atomic_t tmpl_live;

static int faketmpl_create(struct crypto_template *tmpl, struct rtattr **tb)
{
	struct crypto_instance *inst;
	struct crypto_spawn *spawn;
	struct crypto_alg *alg;
	u32 mask = CRA_TYPE_MASK;
	u32 num;
	int err;

	atomic_inc(&tmpl_creates);
	if (tmpl_delay_ms)
		msleep(tmpl_delay_ms);
	if (tmpl_create_err)
		return tmpl_create_err;

	err = crypto_check_attr_type(tb, CRA_TYPE_CIPHER);
	if (err)
		return err;

	alg = crypto_attr_alg(tb[1], CRA_TYPE_CIPHER, CRA_TYPE_MASK);
	if (IS_ERR(alg))
		return PTR_ERR(alg);

	if (!crypto_attr_u32(tb[2], &num) && num == 1)
		mask |= CRA_NEED_FALLBACK;

	inst = (struct crypto_instance *)crypto_alloc_instance2(tmpl->name, alg, 0);
	err = PTR_ERR_OR_ZERO(inst);
	if (err)
		goto out_put_alg;

	if (mask & CRA_NEED_FALLBACK) {
		snprintf(inst->alg.cra_name, CRYPTO_MAX_ALG_NAME, "%s(%s,1)", tmpl->name, alg->cra_name);
		snprintf(inst->alg.cra_driver_name, CRYPTO_MAX_ALG_NAME, "%s(%s,1)", tmpl->name,
			 alg->cra_driver_name);
	}

	spawn = (struct crypto_spawn *)crypto_instance_ctx(inst);
	err = crypto_init_spawn(spawn, alg, inst, mask);
	if (err)
		goto out_free_inst;

	inst->alg.cra_flags = CRA_TYPE_CIPHER;
	inst->alg.cra_priority = alg->cra_priority;
	inst->alg.cra_blocksize = 16;
	inst->alg.cra_ctxsize = sizeof(struct fake_cipher_ctx);
	inst->alg.cra_cipher.cia_max_keysize = 32;
	inst->alg.cra_cipher.cia_setkey = fake_setkey;
	inst->alg.cra_cipher.cia_encrypt = fake_crypt;
	inst->alg.cra_cipher.cia_decrypt = fake_crypt;

	atomic_inc(&tmpl_live);
	err = crypto_register_instance(tmpl, inst);
	if (err) {
		atomic_dec(&tmpl_live);
		crypto_drop_spawn(spawn);
		goto out_free_inst;
	}
	crypto_mod_put(alg);
	return 0;

out_free_inst:
	kfree(inst);
out_put_alg:
	crypto_mod_put(alg);
	return err;
}

static void faketmpl_free(struct crypto_instance *inst)
{
	int i = atomic_add_return(1, &tmpl_nr_freed) - 1;

	if (i < (int)ARRAY_SIZE(tmpl_freed))
		strlcpy(tmpl_freed[i], inst->alg.cra_driver_name, CRYPTO_MAX_ALG_NAME);
	crypto_drop_spawn((struct crypto_spawn *)crypto_instance_ctx(inst));
	kfree(inst);
	atomic_dec(&tmpl_live);
}

static struct crypto_template faketmpl = {
	.free = faketmpl_free,
	.create = faketmpl_create,
	.name = "faketmpl",
};

/* A superseded instance is freed by the thread that reported the new
 * algorithm's test, after the registration it waited for returned: waits
 * (ten seconds at most) until n instances were freed in all. */
static int wait_freed(int n)
{
	for (int i = 0; i < 10000 && atomic_read(&tmpl_nr_freed) < n; i++)
		msleep(1);
	return atomic_read(&tmpl_nr_freed);
}

/* Each case leaves no instance registered; the last ones may still be on
 * their way out when the next case starts. */
static void tmpl_reset(void)
{
	for (int i = 0; i < 10000 && atomic_read(&tmpl_live); i++)
		msleep(1);

	atomic_set(&tmpl_creates, 0);
	atomic_set(&tmpl_nr_freed, 0);
	memset(tmpl_freed, 0, sizeof(tmpl_freed));
	tmpl_delay_ms = 0;
	tmpl_create_err = 0;
}

/* How many times the instance of that driver name was freed. */
static int times_freed(const char *driver)
{
	int n = 0;

	for (int i = 0; i < atomic_read(&tmpl_nr_freed) && i < (int)ARRAY_SIZE(tmpl_freed); i++)
		n += !strcmp(tmpl_freed[i], driver);
	return n;
}

/* The live registered algorithm of that generic or driver name, with a
 * reference; unlike a lookup it never asks the manager to build one. */
static struct crypto_alg *registered(const char *name)
{
	struct crypto_alg *q, *found = nullptr;

	down_read(&crypto_alg_sem);
	list_for_each_entry(q, &crypto_alg_list, cra_list) {
		if (crypto_is_moribund(q) || crypto_is_larval(q))
			continue;
		if (strcmp(q->cra_name, name) && strcmp(q->cra_driver_name, name))
			continue;
		found = crypto_mod_get(q);
		break;
	}
	up_read(&crypto_alg_sem);
	return found;
}

static bool is_registered(const char *name)
{
	struct crypto_alg *alg = registered(name);

	if (alg)
		crypto_mod_put(alg);
	return alg;
}

/* Unregisters an instance a case built. */
static void drop_instance(const char *name)
{
	struct crypto_alg *alg = registered(name);

	if (!alg)
		return;
	crypto_mod_put(alg);
	crypto_unregister_instance(container_of(alg, struct crypto_instance, alg));
}

static int suite_init(void)
{
	int err = crypto_register_notifier(&verdict_nb);

	if (!err)
		err = crypto_register_template(&faketmpl);
	return err;
}

/* --- Lookups --- */

static void lookups_follow_priority_names_and_tests(struct ktest_case *tc)
{
	char drv[CRYPTO_MAX_ALG_NAME];
	fake_set set;

	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-100", 100) == 0);
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-200", 200) == 0);
	KTEST_ASSERT(tc, set.reg("fakeeq", "fakeeq-a", 100) == 0);
	KTEST_ASSERT(tc, set.reg("fakeeq", "fakeeq-b", 100) == 0);
	/* A failed test still registers. */
	KTEST_ASSERT(tc, set.reg("fakebad", "fakefail-bad", 100) == 0);
	KTEST_ASSERT(tc, set.reg("fakeint", "fakeint-x", 100, CRA_INTERNAL) == 0);

	static const struct {
		const char *name;
		u32 type, mask;
		int err;
		const char *driver;
	} rows[] = {
		{ "fakealg", 0, 0, 0, "fakealg-200" },
		{ "fakealg-100", 0, 0, 0, "fakealg-100" },
		{ "fakealg-200", 0, 0, 0, "fakealg-200" },
		/* Equal priorities: the later registration. */
		{ "fakeeq", 0, 0, 0, "fakeeq-b" },
		{ "fakeeq-a", 0, 0, 0, "fakeeq-a" },
		{ "fakebad", 0, 0, -ELIBBAD, nullptr },
		{ "fakefail-bad", 0, 0, -ELIBBAD, nullptr },
		/* CRA_TESTED in the mask only: untested ones qualify. */
		{ "fakefail-bad", 0, CRA_TESTED, 0, "fakefail-bad" },
		{ "fakealg", 0, CRA_TESTED, -ENOENT, nullptr },
		{ "fakeint", 0, 0, -ENOENT, nullptr },
		{ "fakeint", CRA_INTERNAL, CRA_INTERNAL, 0, "fakeint-x" },
		{ "fakeint-x", CRA_INTERNAL, CRA_INTERNAL, 0, "fakeint-x" },
	};

	for (const auto &row : rows) {
		int err = lookup_driver(row.name, row.type, row.mask, drv);

		if (err != row.err || (row.driver && strcmp(drv, row.driver))) {
			ktest_note(tc, "lookup %s %#x/%#x: %d %s", row.name, row.type, row.mask, err,
				   err ? "" : drv);
			KTEST_EXPECT(tc, false);
		}
	}
}

static void registration_checks_refuse_bad_records(struct ktest_case *tc)
{
	static char long_name[121];
	struct crypto_alg *alg;
	fake_set set;

	static const struct {
		const char *what;
		u32 flags;
		unsigned int blocksize, alignmask;
		int prio;
	} bad[] = {
		{ "alignmask 5", CRA_TYPE_CIPHER, 16, 5, 0 },
		{ "block size 513", CRA_TYPE_COMPRESS, 513, 0, 0 },
		{ "cipher block size 17", CRA_TYPE_CIPHER, 17, 0, 0 },
		{ "cipher alignmask 31", CRA_TYPE_CIPHER, 16, 31, 0 },
		{ "priority -1", CRA_TYPE_CIPHER, 16, 0, -1 },
	};

	for (const auto &row : bad) {
		alg = set.add("fakebadrec", "fakebadrec-x", row.prio);
		KTEST_ASSERT(tc, alg);
		alg->cra_flags = row.flags;
		alg->cra_blocksize = row.blocksize;
		alg->cra_alignmask = row.alignmask;
		if (crypto_register_alg(alg) != -EINVAL) {
			ktest_note(tc, "%s accepted", row.what);
			KTEST_EXPECT(tc, false);
		}
		KTEST_EXPECT(tc, !crypto_has_alg("fakebadrec", 0, 0));
	}

	/* An empty driver name is derived from the generic one. */
	alg = set.add("fakederive", "", 0);
	KTEST_ASSERT(tc, alg);
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), 0);
	KTEST_EXPECT(tc, !strcmp(alg->cra_driver_name, "fakederive-generic"));
	KTEST_EXPECT(tc, crypto_has_alg("fakederive-generic", 0, 0));

	/* 119 characters and "-generic" fill the 128 bytes; 120 do not. */
	memset(long_name, 'n', 120);
	alg = set.add(long_name, "", 0);
	KTEST_ASSERT(tc, alg);
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), -ENAMETOOLONG);
	long_name[119] = 0;
	alg = set.add(long_name, "", 0);
	KTEST_ASSERT(tc, alg);
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), 0);
	KTEST_EXPECT_EQ(tc, strlen(alg->cra_driver_name), 127u);

	/* The same record twice, and names that clash. */
	alg = set.add("fakeclash", "fakeclash-a", 0);
	KTEST_ASSERT(tc, alg);
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), 0);
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), -EEXIST);
	KTEST_EXPECT_EQ(tc, set.reg("fakeclash-a", "fakeclash-b", 0), -EEXIST);
	KTEST_EXPECT_EQ(tc, set.reg("fakeother", "fakeclash", 0), -EEXIST);
	/* Two real algorithms may share a driver name. */
	KTEST_EXPECT_EQ(tc, set.reg("fakeclash", "fakeclash-a", 0), 0);
}

static void register_algs_unwinds_on_failure(struct ktest_case *tc)
{
	struct crypto_alg *algs = (struct crypto_alg *)kcalloc(3, sizeof(*algs), GFP_KERNEL);

	KTEST_ASSERT(tc, algs);
	fake_init_cipher(&algs[0], "fakearr", "fakearr-0", 0, 0);
	fake_init_cipher(&algs[1], "fakearr", "fakearr-1", 0, 0);
	fake_init_cipher(&algs[2], "fakearr", "fakearr-2", -1, 0);

	KTEST_EXPECT_EQ(tc, crypto_register_algs(algs, 3), -EINVAL);
	KTEST_EXPECT(tc, !crypto_has_alg("fakearr-0", 0, 0));
	KTEST_EXPECT(tc, !crypto_has_alg("fakearr-1", 0, 0));
	KTEST_EXPECT(tc, list_empty(&algs[0].cra_list) && list_empty(&algs[1].cra_list));
	KTEST_EXPECT_EQ(tc, crypto_unregister_alg(&algs[0]), -ENOENT);
	kfree(algs);
}

/* --- Larvals and the manager --- */

struct lookup_thread {
	const char *name;
	struct crypto_cipher *tfm;
	struct completion done;
};

static int lookup_thread_fn(void *data)
{
	struct lookup_thread *lt = (struct lookup_thread *)data;

	lt->tfm = crypto_alloc_cipher(lt->name, 0, 0);
	complete(&lt->done);
	return 0;
}

/* Runs two lookups of name at once; false when a thread did not start. */
static bool two_lookups(struct lookup_thread lt[2], const char *name)
{
	for (int i = 0; i < 2; i++) {
		lt[i].name = name;
		lt[i].tfm = nullptr;
		init_completion(&lt[i].done);
		if (IS_ERR(kthread_run(lookup_thread_fn, &lt[i], "ktest_lookup%d", i))) {
			if (i)
				wait_for_completion(&lt[0].done);
			return false;
		}
	}
	wait_for_completion(&lt[0].done);
	wait_for_completion(&lt[1].done);
	return true;
}

static void concurrent_lookups_share_one_larval(struct ktest_case *tc)
{
	struct lookup_thread lt[2];
	fake_set set;

	tmpl_reset();
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-100", 100) == 0);

	tmpl_delay_ms = 200;
	KTEST_ASSERT(tc, two_lookups(lt, "faketmpl(fakealg)"));
	KTEST_EXPECT(tc, !IS_ERR(lt[0].tfm) && !IS_ERR(lt[1].tfm));
	KTEST_EXPECT_EQ(tc, atomic_read(&tmpl_creates), 1);
	if (!IS_ERR(lt[0].tfm) && !IS_ERR(lt[1].tfm)) {
		KTEST_EXPECT(tc, crypto_cipher_tfm(lt[0].tfm)->__crt_alg ==
					 crypto_cipher_tfm(lt[1].tfm)->__crt_alg);
		KTEST_EXPECT(tc, !strcmp(tfm_driver(lt[0].tfm), "faketmpl(fakealg-100)"));
	}
	crypto_free_cipher(lt[0].tfm);
	crypto_free_cipher(lt[1].tfm);
	drop_instance("faketmpl(fakealg)");

	/* A create that fails answers both waiters. */
	tmpl_create_err = -EINVAL;
	atomic_set(&tmpl_creates, 0);
	KTEST_ASSERT(tc, two_lookups(lt, "faketmpl(fakealg)"));
	KTEST_EXPECT_EQ(tc, PTR_ERR(lt[0].tfm), -ENOENT);
	KTEST_EXPECT_EQ(tc, PTR_ERR(lt[1].tfm), -ENOENT);
	KTEST_EXPECT_EQ(tc, atomic_read(&tmpl_creates), 1);
	tmpl_reset();

	KTEST_EXPECT_EQ(tc, PTR_ERR(crypto_alloc_cipher("nosuchtmpl(fakealg)", 0, 0)), -ENOENT);
	KTEST_EXPECT_EQ(tc, PTR_ERR(crypto_alloc_cipher("faketmpl(nosuchalg)", 0, 0)), -ENOENT);
}

static char requested[8][64];
static int nr_requested;

static void record_request(const char *name)
{
	if (nr_requested < (int)ARRAY_SIZE(requested))
		strlcpy(requested[nr_requested], name, sizeof(requested[0]));
	nr_requested++;
}

static void missing_names_ask_for_modules(struct ktest_case *tc)
{
	static const struct {
		u32 type, mask;
		int nr;
	} rows[] = {
		{ 0, 0, 2 },
		{ 0, CRA_NEED_FALLBACK, 1 },
		{ CRA_NEED_FALLBACK, CRA_NEED_FALLBACK, 2 },
		{ 0, CRA_NOLOAD, 0 },
	};

	for (const auto &row : rows) {
		nr_requested = 0;
		request_module_test_hook = record_request;
		long err = PTR_ERR(crypto_alloc_base("fakemissing", row.type, row.mask));
		request_module_test_hook = nullptr;

		KTEST_EXPECT_EQ(tc, err, -ENOENT);
		if (nr_requested != row.nr) {
			ktest_note(tc, "%#x/%#x asked for %d modules", row.type, row.mask, nr_requested);
			KTEST_EXPECT(tc, false);
			continue;
		}
		if (row.nr >= 1)
			KTEST_EXPECT(tc, !strcmp(requested[0], "crypto-fakemissing"));
		if (row.nr == 2)
			KTEST_EXPECT(tc, !strcmp(requested[1], "crypto-fakemissing-all"));
	}
}

/* --- Spawns --- */

static void better_implementation_supersedes_instances(struct ktest_case *tc)
{
	char drv[CRYPTO_MAX_ALG_NAME];
	fake_set set;

	tmpl_reset();
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-100", 100) == 0);
	KTEST_ASSERT(tc, lookup_driver("faketmpl(fakealg)", 0, 0, drv) == 0);
	KTEST_EXPECT(tc, !strcmp(drv, "faketmpl(fakealg-100)"));
	KTEST_ASSERT(tc, lookup_driver("faketmpl(fakealg,1)", 0, 0, drv) == 0);
	KTEST_EXPECT(tc, !strcmp(drv, "faketmpl(fakealg-100,1)"));

	/* Lower priority under another driver name: nothing changes. */
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-50", 50) == 0);
	KTEST_EXPECT(tc, is_registered("faketmpl(fakealg-100)"));
	KTEST_EXPECT(tc, is_registered("faketmpl(fakealg-100,1)"));

	/* Equal priority: the plain instance goes; the one whose spawn
	 * tells a fallback-needing replacement apart stays. */
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-100b", 100, CRA_NEED_FALLBACK) == 0);
	KTEST_EXPECT(tc, !is_registered("faketmpl(fakealg-100)"));
	KTEST_EXPECT(tc, is_registered("faketmpl(fakealg-100,1)"));
	KTEST_EXPECT_EQ(tc, wait_freed(1), 1);
	KTEST_EXPECT_EQ(tc, times_freed("faketmpl(fakealg-100)"), 1);

	/* The next lookup builds it anew on the new best. */
	KTEST_ASSERT(tc, lookup_driver("faketmpl(fakealg)", 0, 0, drv) == 0);
	KTEST_EXPECT(tc, !strcmp(drv, "faketmpl(fakealg-100b)"));

	/* Higher priority and no fallback needed: the flagged instance
	 * cannot tell it apart, so both go now. */
	KTEST_ASSERT(tc, set.reg("fakealg", "fakealg-200", 200) == 0);
	KTEST_EXPECT_EQ(tc, wait_freed(3), 3);
	KTEST_EXPECT_EQ(tc, times_freed("faketmpl(fakealg-100b)"), 1);
	KTEST_EXPECT_EQ(tc, times_freed("faketmpl(fakealg-100,1)"), 1);
	KTEST_EXPECT(tc, !is_registered("faketmpl(fakealg,1)"));
}

static void removal_is_depth_first_and_waits_for_transforms(struct ktest_case *tc)
{
	struct crypto_cipher *outer, *inner;
	struct crypto_alg *base;
	fake_set set;

	tmpl_reset();
	base = set.add("fakealg", "fakealg-100", 100);
	KTEST_ASSERT(tc, base && crypto_register_alg(base) == 0);

	outer = crypto_alloc_cipher("faketmpl(faketmpl(fakealg))", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(outer));
	inner = crypto_alloc_cipher("faketmpl(fakealg)", 0, 0);
	if (IS_ERR(inner)) {
		crypto_free_cipher(outer);
		KTEST_ASSERT(tc, false);
	}
	KTEST_EXPECT(tc, !strcmp(tfm_driver(outer), "faketmpl(faketmpl(fakealg-100))"));
	KTEST_EXPECT_EQ(tc, atomic_read(&tmpl_creates), 2);

	/* Both instances leave the list with their inner algorithm... */
	KTEST_EXPECT_EQ(tc, crypto_unregister_alg(base), 0);
	KTEST_EXPECT(tc, !is_registered("faketmpl(fakealg-100)"));
	KTEST_EXPECT(tc, !is_registered("faketmpl(faketmpl(fakealg-100))"));
	/* ...and are freed once each, as their transforms go. */
	KTEST_EXPECT_EQ(tc, atomic_read(&tmpl_nr_freed), 0);
	/* (The manager's probe threads may hold the last reference a moment
	 * longer, through the larvals they completed.) */
	crypto_free_cipher(outer);
	KTEST_EXPECT_EQ(tc, wait_freed(1), 1);
	KTEST_EXPECT_EQ(tc, times_freed("faketmpl(faketmpl(fakealg-100))"), 1);
	crypto_free_cipher(inner);
	KTEST_EXPECT_EQ(tc, wait_freed(2), 2);
	KTEST_EXPECT_EQ(tc, times_freed("faketmpl(fakealg-100)"), 1);
}

static void instance_names_are_bounded(struct ktest_case *tc)
{
	struct crypto_alg *inner = (struct crypto_alg *)kzalloc(sizeof(*inner), GFP_KERNEL);
	void *inst;

	KTEST_ASSERT(tc, inner);
	/* "faketmpl(" + 118 + ")" is 128 characters: one too many. */
	memset(inner->cra_name, 'i', 118);
	strlcpy(inner->cra_driver_name, "short", CRYPTO_MAX_ALG_NAME);
	KTEST_EXPECT_EQ(tc, PTR_ERR(crypto_alloc_instance2("faketmpl", inner, 0)), -ENAMETOOLONG);
	inner->cra_name[117] = 0;
	inst = crypto_alloc_instance2("faketmpl", inner, 0);
	KTEST_EXPECT(tc, !IS_ERR(inst));
	if (!IS_ERR(inst)) {
		KTEST_EXPECT_EQ(tc, strlen(((struct crypto_instance *)inst)->alg.cra_name), 127u);
		kfree(inst);
	}
	/* The driver name is bounded too. */
	memset(inner->cra_driver_name, 'd', 118);
	KTEST_EXPECT_EQ(tc, PTR_ERR(crypto_alloc_instance2("faketmpl", inner, 0)), -ENAMETOOLONG);
	kfree(inner);
}

/* --- Transforms --- */

static int retry_init(struct crypto_tfm *tfm)
{
	return -EAGAIN;
}

static void constructor_retry_moves_to_other_implementation(struct ktest_case *tc)
{
	char drv[CRYPTO_MAX_ALG_NAME];
	struct crypto_alg *dying;
	fake_set set;

	dying = set.add("fakeretry", "fakeretry-200", 200);
	KTEST_ASSERT(tc, dying);
	dying->cra_init = retry_init;
	KTEST_ASSERT(tc, crypto_register_alg(dying) == 0);
	KTEST_ASSERT(tc, set.reg("fakeretry", "fakeretry-100", 100) == 0);

	KTEST_EXPECT_EQ(tc, lookup_driver("fakeretry", 0, 0, drv), 0);
	KTEST_EXPECT(tc, !strcmp(drv, "fakeretry-100"));
	KTEST_EXPECT(tc, dying->cra_flags & CRA_DYING);
	KTEST_EXPECT_EQ(tc, refcount_read(&dying->cra_refcnt), 1u);
}

static void destroying_nothing_does_nothing(struct ktest_case *tc)
{
	crypto_destroy_tfm(nullptr, nullptr);
	crypto_destroy_tfm(ERR_PTR(-ENOENT), (struct crypto_tfm *)ERR_PTR(-ENOENT));
	crypto_free_cipher(nullptr);
	KTEST_EXPECT(tc, true);
}

/* The context is cleared before its memory goes back: the slot handed out
 * next (the same one, from this processor's free list, when nothing came
 * in between) holds none of it. */
static void contexts_are_cleared_before_free(struct ktest_case *tc)
{
	struct crypto_cipher *tfm;
	struct fake_cipher_ctx *ctx;
	u8 key[32];
	fake_set set;
	size_t size;
	void *again;

	memset(key, 0xa7, sizeof(key));
	KTEST_ASSERT(tc, set.reg("fakectx", "fakectx-x", 0) == 0);
	tfm = crypto_alloc_cipher("fakectx", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(tfm));
	KTEST_ASSERT(tc, crypto_cipher_setkey(tfm, key, sizeof(key)) == 0);
	ctx = (struct fake_cipher_ctx *)crypto_tfm_ctx(crypto_cipher_tfm(tfm));
	KTEST_EXPECT(tc, ctx->key[31] == 0xa7);
	size = ksize(tfm);

	migrate_disable();
	crypto_free_cipher(tfm);
	again = kmalloc(size, GFP_KERNEL);
	migrate_enable();
	KTEST_ASSERT(tc, again);
	/* (The allocator keeps its free-list link inside free objects, so
	 * only the whole key is looked for.) */
	if (again == (void *)tfm)
		KTEST_EXPECT(tc, memcmp((u8 *)again + ((u8 *)ctx->key - (u8 *)tfm), key, sizeof(key)));
	else
		ktest_note(tc, "another slot came back; nothing to look at");
	kfree(again);
}

/* --- The single-block front end --- */

static void single_block_cipher_handles_alignment(struct ktest_case *tc)
{
	struct crypto_cipher *tfm;
	struct crypto_alg *alg;
	u8 *buf, *key;
	fake_set set;

	alg = set.add("fakealign", "fakealign-x", 0);
	KTEST_ASSERT(tc, alg);
	alg->cra_alignmask = 3;
	alg->cra_cipher.cia_min_keysize = 4;
	alg->cra_cipher.cia_max_keysize = 16;
	KTEST_ASSERT(tc, crypto_register_alg(alg) == 0);

	tfm = crypto_alloc_cipher("fakealign", 0, 0);
	KTEST_ASSERT(tc, !IS_ERR(tfm));
	buf = (u8 *)kzalloc(128, GFP_KERNEL);
	if (!buf) {
		crypto_free_cipher(tfm);
		KTEST_ASSERT(tc, false);
	}
	key = buf + 96;

	/* Key lengths outside 4..16. */
	static const unsigned int bad_lengths[] = { 0, 3, 17 };
	for (unsigned int len : bad_lengths) {
		KTEST_EXPECT_EQ(tc, crypto_cipher_setkey(tfm, key, len), -EINVAL);
		KTEST_EXPECT(tc, crypto_cipher_get_flags(tfm) & TFM_RES_BAD_KEY_LEN);
	}

	/* A misaligned key reaches the algorithm aligned. */
	atomic_set(&fake_misaligned_keys, 0);
	for (int i = 0; i < 8; i++)
		key[1 + i] = (u8)(0x11 * (i + 1));
	KTEST_EXPECT_EQ(tc, crypto_cipher_setkey(tfm, key + 1, 8), 0);
	KTEST_EXPECT(tc, !(crypto_cipher_get_flags(tfm) & TFM_RES_BAD_KEY_LEN));
	KTEST_EXPECT_EQ(tc, atomic_read(&fake_misaligned_keys), 0);

	/* A block at an odd address and an aligned one give the same. */
	atomic_set(&fake_misaligned_calls, 0);
	for (int i = 0; i < 16; i++)
		buf[i] = buf[33 + i] = (u8)(3 * i + 1);
	crypto_cipher_encrypt_one(tfm, buf + 64, buf);
	crypto_cipher_encrypt_one(tfm, buf + 33, buf + 33);
	KTEST_EXPECT(tc, !memcmp(buf + 64, buf + 33, 16));
	KTEST_EXPECT(tc, buf[64] == (u8)(1 ^ 0x5a ^ 0x11));
	crypto_cipher_decrypt_one(tfm, buf + 33, buf + 33);
	KTEST_EXPECT(tc, !memcmp(buf, buf + 33, 16));
	KTEST_EXPECT_EQ(tc, atomic_read(&fake_misaligned_calls), 0);

	kfree(buf);
	crypto_free_cipher(tfm);
}

/* --- The scatter walk --- */

static void scatter_walk_goes_page_by_page(struct ktest_case *tc)
{
	struct page *pages = alloc_pages(GFP_KERNEL, 1);
	struct scatter_walk walk;
	struct scatterlist sg[1];
	u8 *mem, *buf;

	KTEST_ASSERT(tc, pages);
	buf = (u8 *)kmalloc(5000, GFP_KERNEL);
	if (!buf) {
		__free_pages(pages, 1);
		KTEST_ASSERT(tc, false);
	}
	mem = (u8 *)page_address(pages);
	for (int i = 0; i < 8192; i++)
		mem[i] = (u8)(i * 7 + i / 251);

	sg_init_table(sg, 1);
	sg_set_page(sg, pages, 5000, 100);

	/* 3996 bytes to the page's end, then 1004 in the next page. */
	scatterwalk_start(&walk, sg);
	KTEST_EXPECT_EQ(tc, scatterwalk_pagelen(&walk), 3996u);
	scatterwalk_copychunks(buf, &walk, 3996, 0);
	KTEST_EXPECT_EQ(tc, walk.offset, 4096u);
	KTEST_EXPECT_EQ(tc, scatterwalk_pagelen(&walk), 1004u);

	memset(buf, 0, 5000);
	scatterwalk_start(&walk, sg);
	scatterwalk_copychunks(buf, &walk, 5000, 0);
	KTEST_EXPECT_EQ(tc, walk.offset, 5100u);
	KTEST_EXPECT(tc, !memcmp(buf, mem + 100, 5000));

	/* Writing goes the other way. */
	memset(buf, 0xee, 5000);
	scatterwalk_start(&walk, sg);
	scatterwalk_copychunks(buf, &walk, 5000, 1);
	KTEST_EXPECT(tc, !memchr_inv(mem + 100, 0xee, 5000));
	KTEST_EXPECT(tc, mem[99] != 0xee && mem[5100] != 0xee);

	kfree(buf);
	__free_pages(pages, 1);
}

static void map_and_copy_and_fast_forward(struct ktest_case *tc)
{
	u8 *mem = (u8 *)kmalloc(96, GFP_KERNEL);
	struct scatterlist sg[3], tmp[2], *at;
	u8 out[40];

	KTEST_ASSERT(tc, mem);
	for (int i = 0; i < 96; i++)
		mem[i] = (u8)i;
	/* Three entries of 16, 24 and 32 bytes over pieces of mem. */
	sg_init_table(sg, 3);
	sg_set_buf(&sg[0], mem + 0, 16);
	sg_set_buf(&sg[1], mem + 32, 24);
	sg_set_buf(&sg[2], mem + 64, 32);

	/* Exactly at an entry boundary: the next entry itself. */
	KTEST_EXPECT(tc, scatterwalk_ffwd(tmp, sg, 16) == &sg[1]);
	KTEST_EXPECT(tc, scatterwalk_ffwd(tmp, sg, 40) == &sg[2]);
	KTEST_EXPECT(tc, scatterwalk_ffwd(tmp, sg, 0) == &sg[0]);

	/* Into the middle of the second entry: a table of its rest, chained
	 * to the third. */
	at = scatterwalk_ffwd(tmp, sg, 26);
	KTEST_ASSERT(tc, at == tmp);
	KTEST_EXPECT_EQ(tc, tmp[0].length, 14u);
	KTEST_EXPECT(tc, sg_virt(&tmp[0]) == mem + 42);
	KTEST_EXPECT(tc, sg_next(&tmp[0]) == &sg[2]);
	/* In the last entry: the table ends there. */
	at = scatterwalk_ffwd(tmp, sg, 50);
	KTEST_EXPECT(tc, at == tmp && sg_is_last(&tmp[0]) && tmp[0].length == 22);

	memset(out, 0, sizeof(out));
	scatterwalk_map_and_copy(out, sg, 16, 30, 0);
	KTEST_EXPECT(tc, out[0] == 32 && out[23] == 55 && out[24] == 64 && out[29] == 69);
	scatterwalk_map_and_copy(out, sg, 26, 20, 0);
	KTEST_EXPECT(tc, out[0] == 42 && out[13] == 55 && out[14] == 64 && out[19] == 69);

	memset(out, 0xcc, sizeof(out));
	scatterwalk_map_and_copy(out, sg, 10, 10, 1);
	KTEST_EXPECT(tc, mem[9] == 9 && mem[10] == 0xcc && mem[15] == 0xcc);
	KTEST_EXPECT(tc, mem[32] == 0xcc && mem[35] == 0xcc && mem[36] == 36);
	/* Nothing at all for zero bytes. */
	scatterwalk_map_and_copy(out, sg, 200, 0, 1);

	kfree(mem);
}

/* --- /proc/crypto text --- */

#define TEXT_SIZE (64 * 1024)

/* One pass of the sequence operations into buf. */
static bool crypto_text(char *buf, size_t size)
{
	struct seq_file m = {};
	loff_t pos = 0;
	void *p;

	m.buf = buf;
	m.size = size;
	p = crypto_seq_ops.start(&m, &pos);
	while (p) {
		crypto_seq_ops.show(&m, p);
		p = crypto_seq_ops.next(&m, p, &pos);
	}
	crypto_seq_ops.stop(&m, p);
	if (seq_has_overflowed(&m))
		return false;
	buf[m.count] = 0;
	return true;
}

/* The block that follows "driver       : <driver>\n" from from, copied into
 * out (up to the empty line that ends it); NULL when there is none. */
static const char *find_block(const char *text, const char *from, const char *driver,
			      char *out, size_t outsize)
{
	char key[CRYPTO_MAX_ALG_NAME + 32];
	const char *p, *start, *end;

	snprintf(key, sizeof(key), "\ndriver       : %s\n", driver);
	p = strstr(from, key);
	if (!p)
		return nullptr;
	/* Back to the block's first line. */
	start = p;
	while (start > text && !(start[-1] == '\n' && (start - 1 == text || start[-2] == '\n')))
		start--;
	end = strstr(p, "\n\n");
	if (!end)
		return nullptr;
	end += 2;
	if ((size_t)(end - start) >= outsize)
		return nullptr;
	memcpy(out, start, end - start);
	out[end - start] = 0;
	return end;
}

static const char *const head_labels[] = {
	"name         : ", "driver       : ", "module       : ", "priority     : ",
	"refcnt       : ", "selftest     : ", "internal     : ",
};

/* Every block: the seven head lines in order, a type line, one empty line
 * at its end and none inside. */
static bool blocks_well_formed(struct ktest_case *tc, const char *text)
{
	const char *p = text;

	while (*p) {
		for (const char *label : head_labels) {
			if (strncmp(p, label, strlen(label))) {
				ktest_note(tc, "expected \"%s\" at \"%.40s\"", label, p);
				return false;
			}
			p = strchr(p, '\n');
			if (!p)
				return false;
			p++;
		}
		if (strncmp(p, "type         : ", 15))
			return false;
		p = strstr(p, "\n\n");
		if (!p)
			return false;
		p += 2;
	}
	return true;
}

struct register_thread {
	struct crypto_alg *alg;
	int err;
	struct completion done;
};

static int register_thread_fn(void *data)
{
	struct register_thread *rt = (struct register_thread *)data;

	rt->err = crypto_register_alg(rt->alg);
	complete(&rt->done);
	return 0;
}

static const struct crypto_type fake_type_without_show = {
	.type = 0x3,
	.maskclear = ~0u,
	.maskset = 0xf,
};

static void text_shows_larvals_tests_and_kinds(struct ktest_case *tc)
{
	char *text = (char *)vmalloc(TEXT_SIZE);
	char block[1024];
	struct register_thread rt;
	struct crypto_alg *held, *alg;
	const char *after;
	fake_set set;

	KTEST_ASSERT(tc, text);

	held = set.add("fakeheld", "fakehold-x", 7);
	KTEST_ASSERT(tc, held);
	rt.alg = held;
	init_completion(&rt.done);
	reinit_completion(&held_seen);
	if (IS_ERR(kthread_run(register_thread_fn, &rt, "ktest_register"))) {
		vfree(text);
		KTEST_ASSERT(tc, false);
	}
	wait_for_completion(&held_seen);

	/* Under test: the larval first (newest), then the algorithm. */
	KTEST_ASSERT(tc, crypto_text(text, TEXT_SIZE));
	after = find_block(text, text, "fakehold-x", block, sizeof(block));
	KTEST_EXPECT(tc, after && strstr(block, "type         : larval\n"));
	KTEST_EXPECT(tc, after && strstr(block, "flags        : 0x411\n"));
	KTEST_EXPECT(tc, after && strstr(block, "name         : fakeheld\n"));
	KTEST_EXPECT(tc, after && strstr(block, "priority     : 7\n"));
	if (after) {
		after = find_block(text, after - 1, "fakehold-x", block, sizeof(block));
		KTEST_EXPECT(tc, after && strstr(block, "selftest     : unknown\n"));
		KTEST_EXPECT(tc, after && strstr(block, "type         : cipher\n"));
	}

	crypto_alg_tested(held_driver, 0);
	wait_for_completion(&rt.done);
	KTEST_EXPECT_EQ(tc, rt.err, 0);

	/* The kinds without a show operation. */
	alg = set.add("fakecomp", "fakecomp-x", 0);
	KTEST_ASSERT(tc, alg);
	alg->cra_flags = CRA_TYPE_COMPRESS;
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), 0);
	alg = set.add("fakeunknown", "fakeunknown-x", 0);
	KTEST_ASSERT(tc, alg);
	alg->cra_flags = 0x3;
	alg->cra_type = &fake_type_without_show;
	KTEST_EXPECT_EQ(tc, crypto_register_alg(alg), 0);

	KTEST_ASSERT(tc, crypto_text(text, TEXT_SIZE));
	KTEST_EXPECT(tc, blocks_well_formed(tc, text));
	after = find_block(text, text, "fakehold-x", block, sizeof(block));
	KTEST_ASSERT(tc, after);
	KTEST_EXPECT(tc, strstr(block, "selftest     : passed\n"));
	KTEST_EXPECT(tc, strstr(block, "module       : kernel\n"));
	KTEST_EXPECT(tc, strstr(block, "internal     : no\n"));
	KTEST_EXPECT(tc, strstr(block,
				"type         : cipher\nblocksize    : 16\n"
				"min keysize  : 0\nmax keysize  : 32\n\n"));
	/* The larval is gone. */
	KTEST_EXPECT(tc, !find_block(text, after - 1, "fakehold-x", block, sizeof(block)));

	KTEST_EXPECT(tc, find_block(text, text, "fakecomp-x", block, sizeof(block)) &&
				 strstr(block, "type         : compression\n\n"));
	KTEST_EXPECT(tc, find_block(text, text, "fakeunknown-x", block, sizeof(block)) &&
				 strstr(block, "type         : unknown\n\n"));
	vfree(text);
}

static struct ktest_case crypto_api_cases[] = {
	KTEST_CASE(lookups_follow_priority_names_and_tests),
	KTEST_CASE(registration_checks_refuse_bad_records),
	KTEST_CASE(register_algs_unwinds_on_failure),
	KTEST_CASE(concurrent_lookups_share_one_larval),
	KTEST_CASE(missing_names_ask_for_modules),
	KTEST_CASE(better_implementation_supersedes_instances),
	KTEST_CASE(removal_is_depth_first_and_waits_for_transforms),
	KTEST_CASE(instance_names_are_bounded),
	KTEST_CASE(constructor_retry_moves_to_other_implementation),
	KTEST_CASE(destroying_nothing_does_nothing),
	KTEST_CASE(contexts_are_cleared_before_free),
	KTEST_CASE(single_block_cipher_handles_alignment),
	KTEST_CASE(scatter_walk_goes_page_by_page),
	KTEST_CASE(map_and_copy_and_fast_forward),
	KTEST_CASE(text_shows_larvals_tests_and_kinds),
};
KTEST_SUITE(crypto_api, crypto_api_cases, suite_init);
