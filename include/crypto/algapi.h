/* The cryptographic API as implementations see it: front-end kinds,
 * registration, templates with their instances and spawns, template
 * attributes, request queues, and byte-string helpers. */
#ifndef _CRYPTO_ALGAPI_H
#define _CRYPTO_ALGAPI_H

#include <tarel/crypto.h>
#include <tarel/kernel.h>
#include <tarel/list.h>
#include <tarel/types.h>
#include <uapi/tarel/rtnetlink.h>

struct crypto_aead;
struct crypto_instance;
struct page;
struct module;
struct notifier_block;
struct seq_file;
struct sk_buff;

/* A front-end kind.  Old-style kinds size their context with ctxsize and
 * set transforms up with init (allocated by __crypto_alloc_tfm); new-style
 * ones use extsize and init_tfm (crypto_create_tfm), with their own record
 * of tfmsize bytes before the crypto_tfm.  A lookup through the kind
 * rewrites the caller's type and mask with type, maskclear and maskset. */
struct crypto_type {
	unsigned int (*ctxsize)(struct crypto_alg *alg, u32 type, u32 mask);
	unsigned int (*extsize)(struct crypto_alg *alg);
	int (*init)(struct crypto_tfm *tfm, u32 type, u32 mask);
	int (*init_tfm)(struct crypto_tfm *tfm);
	void (*show)(struct seq_file *m, struct crypto_alg *alg);
	int (*report)(struct sk_buff *skb, struct crypto_alg *alg);
	void (*free)(struct crypto_instance *inst);

	unsigned int type;
	unsigned int maskclear;
	unsigned int maskset;
	unsigned int tfmsize;
};

/* An algorithm built by a template; the template's context (its spawns,
 * typically) follows. */
struct crypto_instance {
	struct crypto_alg alg;

	struct crypto_template *tmpl;
	/* On the template's instances while registered. */
	struct hlist_node list;

	CRYPTO_MINALIGN_ATTR void *__ctx[];
};

struct crypto_template {
	struct list_head list;
	struct hlist_head instances;
	struct module *module;

	struct crypto_instance *(*alloc)(struct rtattr **tb);
	void (*free)(struct crypto_instance *inst);
	int (*create)(struct crypto_template *tmpl, struct rtattr **tb);

	char name[CRYPTO_MAX_ALG_NAME];
};

/* An instance's dependency on an inner algorithm.  It holds no reference:
 * removing the inner algorithm removes the instance first.  mask names the
 * flag bits a replacement must share for the instance to survive it. */
struct crypto_spawn {
	struct list_head list;
	struct crypto_alg *alg;
	struct crypto_instance *inst;
	const struct crypto_type *frontend;
	u32 mask;
};

/* Requests of an asynchronous implementation; the owner serialises calls.
 * backlog points at the first request accepted beyond max_qlen, or at list
 * itself when there is none. */
struct crypto_queue {
	struct list_head list;
	struct list_head *backlog;

	unsigned int qlen;
	unsigned int max_qlen;
};

/* Template attributes. */
enum {
	CRYPTOA_UNSPEC,
	CRYPTOA_ALG,
	CRYPTOA_TYPE,
	CRYPTOA_U32,
	__CRYPTOA_MAX,
};

#define CRYPTOA_MAX (__CRYPTOA_MAX - 1)

/* At most 31 arguments, the type and the terminating NULL. */
#define CRYPTO_MAX_ATTRS 32

struct crypto_attr_alg {
	char name[CRYPTO_MAX_ALG_NAME];
};

struct crypto_attr_type {
	u32 type;
	u32 mask;
};

struct crypto_attr_u32 {
	u32 num;
};

static_assert(RTA_LENGTH(sizeof(struct crypto_attr_type)) == 12, "type attribute length");
static_assert(RTA_LENGTH(sizeof(struct crypto_attr_alg)) == 132, "algorithm attribute length");
static_assert(RTA_LENGTH(sizeof(struct crypto_attr_u32)) == 8, "number attribute length");

/* A position in a scatter list: the entry and the byte offset, measured
 * like the entry's own offset from the start of its first page. */
struct scatter_walk {
	struct scatterlist *sg;
	unsigned int offset;
};

/* The legacy block-cipher kinds. */
extern const struct crypto_type crypto_ablkcipher_type;
extern const struct crypto_type crypto_blkcipher_type;
extern const struct crypto_type crypto_givcipher_type;

#define BLKCIPHER_WALK_PHYS 1
#define BLKCIPHER_WALK_SLOW 2
#define BLKCIPHER_WALK_COPY 4
#define BLKCIPHER_WALK_DIFF 8

/* A legacy synchronous request in steps: virtual addresses (mapped from
 * the step's set-up to blkcipher_walk_done, so no sleeping in between) or
 * pages and offsets. */
struct blkcipher_walk {
	union {
		struct {
			struct page *page;
			unsigned long offset;
		} phys;

		struct {
			u8 *page;
			u8 *addr;
		} virt;
	} src, dst;

	struct scatter_walk in;
	unsigned int nbytes;

	struct scatter_walk out;
	unsigned int total;

	void *page;
	u8 *buffer;
	u8 *iv;
	unsigned int ivsize;

	int flags;
	unsigned int walk_blocksize;
	unsigned int cipher_blocksize;
	unsigned int alignmask;
};

#define ABLKCIPHER_WALK_SLOW 1

/* A legacy asynchronous request in steps, always as pages and offsets;
 * short or misaligned blocks go through records written back by
 * ablkcipher_walk_complete. */
struct ablkcipher_walk {
	struct {
		struct page *page;
		unsigned int offset;
	} src, dst;

	struct scatter_walk in;
	unsigned int nbytes;
	struct scatter_walk out;
	unsigned int total;
	struct list_head buffers;
	u8 *iv_buffer;
	u8 *iv;
	int flags;
	unsigned int blocksize;
};

extern "C" {
int blkcipher_walk_done(struct blkcipher_desc *desc, struct blkcipher_walk *walk, int err);
int blkcipher_walk_virt(struct blkcipher_desc *desc, struct blkcipher_walk *walk);
int blkcipher_walk_phys(struct blkcipher_desc *desc, struct blkcipher_walk *walk);
int blkcipher_walk_virt_block(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
			      unsigned int blocksize);
int blkcipher_aead_walk_virt_block(struct blkcipher_desc *desc, struct blkcipher_walk *walk,
				   struct crypto_aead *tfm, unsigned int blocksize);

int ablkcipher_walk_done(struct ablkcipher_request *req, struct ablkcipher_walk *walk, int err);
int ablkcipher_walk_phys(struct ablkcipher_request *req, struct ablkcipher_walk *walk);
void __ablkcipher_walk_complete(struct ablkcipher_walk *walk);

[[nodiscard]] int crypto_register_alg(struct crypto_alg *alg);
int crypto_unregister_alg(struct crypto_alg *alg);
[[nodiscard]] int crypto_register_algs(struct crypto_alg *algs, int count);
void crypto_unregister_algs(struct crypto_alg *algs, int count);

[[nodiscard]] int crypto_register_template(struct crypto_template *tmpl);
void crypto_unregister_template(struct crypto_template *tmpl);
struct crypto_template *crypto_lookup_template(const char *name);

[[nodiscard]] int crypto_register_instance(struct crypto_template *tmpl,
					   struct crypto_instance *inst);
int crypto_unregister_instance(struct crypto_instance *inst);

int crypto_register_notifier(struct notifier_block *nb);
int crypto_unregister_notifier(struct notifier_block *nb);

[[nodiscard]] int crypto_init_spawn(struct crypto_spawn *spawn, struct crypto_alg *alg,
				    struct crypto_instance *inst, u32 mask);
[[nodiscard]] int crypto_init_spawn2(struct crypto_spawn *spawn, struct crypto_alg *alg,
				     struct crypto_instance *inst,
				     const struct crypto_type *frontend);
[[nodiscard]] int crypto_grab_spawn(struct crypto_spawn *spawn, const char *name, u32 type,
				    u32 mask);
void crypto_drop_spawn(struct crypto_spawn *spawn);
struct crypto_tfm *crypto_spawn_tfm(struct crypto_spawn *spawn, u32 type, u32 mask);
void *crypto_spawn_tfm2(struct crypto_spawn *spawn);

struct crypto_attr_type *crypto_get_attr_type(struct rtattr **tb);
[[nodiscard]] int crypto_check_attr_type(struct rtattr **tb, u32 type);
const char *crypto_attr_alg_name(struct rtattr *rta);
struct crypto_alg *crypto_attr_alg2(struct rtattr *rta, const struct crypto_type *frontend,
				    u32 type, u32 mask);
[[nodiscard]] int crypto_attr_u32(struct rtattr *rta, u32 *num);
[[nodiscard]] int crypto_inst_setname(struct crypto_instance *inst, const char *name,
				      struct crypto_alg *alg);
void *crypto_alloc_instance2(const char *name, struct crypto_alg *alg, unsigned int head);
struct crypto_instance *crypto_alloc_instance(const char *name, struct crypto_alg *alg);

unsigned int crypto_alg_extsize(struct crypto_alg *alg);
int crypto_type_has_alg(const char *name, const struct crypto_type *frontend, u32 type,
			u32 mask);

void crypto_init_queue(struct crypto_queue *queue, unsigned int max_qlen);
int crypto_enqueue_request(struct crypto_queue *queue, struct crypto_async_request *request);
struct crypto_async_request *crypto_dequeue_request(struct crypto_queue *queue);
int crypto_tfm_in_queue(struct crypto_queue *queue, struct crypto_tfm *tfm);

void crypto_inc(u8 *a, unsigned int size);
void __crypto_xor(u8 *dst, const u8 *src1, const u8 *src2, unsigned int size);
/* 0 when the size bytes are equal; the time taken depends on size only. */
unsigned long __crypto_memneq(const void *a, const void *b, size_t size);
}

static inline struct crypto_alg *crypto_attr_alg(struct rtattr *rta, u32 type, u32 mask)
{
	return crypto_attr_alg2(rta, nullptr, type, mask);
}

static inline void *crypto_instance_ctx(struct crypto_instance *inst)
{
	return inst->__ctx;
}

static inline struct crypto_instance *crypto_tfm_alg_instance(struct crypto_tfm *tfm)
{
	return container_of(tfm->__crt_alg, struct crypto_instance, alg);
}

static inline void *crypto_tfm_ctx_aligned(struct crypto_tfm *tfm)
{
	return PTR_ALIGN(crypto_tfm_ctx(tfm), crypto_tfm_alg_alignmask(tfm) + 1);
}

static inline void crypto_set_spawn(struct crypto_spawn *spawn, struct crypto_instance *inst)
{
	spawn->inst = inst;
}

/* The single-block cipher of an instance's spawn. */
struct crypto_cipher_spawn {
	struct crypto_spawn base;
};

static inline int crypto_grab_cipher(struct crypto_cipher_spawn *spawn, const char *name,
				     u32 type, u32 mask)
{
	type &= ~CRA_TYPE_MASK;
	type |= CRA_TYPE_CIPHER;
	mask |= CRA_TYPE_MASK;
	return crypto_grab_spawn(&spawn->base, name, type, mask);
}

static inline struct crypto_cipher *crypto_spawn_cipher(struct crypto_spawn *spawn)
{
	u32 type = CRA_TYPE_CIPHER;
	u32 mask = CRA_TYPE_MASK;
	struct crypto_tfm *tfm = crypto_spawn_tfm(spawn, type, mask);

	if (IS_ERR(tfm))
		return (struct crypto_cipher *)tfm;
	return __crypto_cipher_cast(tfm);
}

static inline struct crypto_async_request *crypto_get_backlog(struct crypto_queue *queue)
{
	return queue->backlog == &queue->list ?
		       nullptr :
		       container_of(queue->backlog, struct crypto_async_request, list);
}

static inline void blkcipher_walk_init(struct blkcipher_walk *walk, struct scatterlist *dst,
				       struct scatterlist *src, unsigned int nbytes)
{
	walk->in.sg = src;
	walk->out.sg = dst;
	walk->total = nbytes;
}

static inline void ablkcipher_walk_init(struct ablkcipher_walk *walk, struct scatterlist *dst,
					struct scatterlist *src, unsigned int nbytes)
{
	walk->in.sg = src;
	walk->out.sg = dst;
	walk->total = nbytes;
	INIT_LIST_HEAD(&walk->buffers);
}

/* Writes back the queued short blocks, in order. */
static inline void ablkcipher_walk_complete(struct ablkcipher_walk *walk)
{
	if (unlikely(!list_empty(&walk->buffers)))
		__ablkcipher_walk_complete(walk);
}

static inline void *crypto_blkcipher_ctx(struct crypto_blkcipher *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}

static inline void *crypto_ablkcipher_ctx(struct crypto_ablkcipher *tfm)
{
	return crypto_tfm_ctx(&tfm->base);
}

/* The mask bit to add when the caller's type attribute asks for a
 * synchronous algorithm. */
static inline u32 crypto_requires_sync(u32 type, u32 mask)
{
	return (type ^ CRA_ASYNC) & mask & CRA_ASYNC;
}

static inline void crypto_xor(u8 *dst, const u8 *src, unsigned int size)
{
	__crypto_xor(dst, dst, src, size);
}

static inline void crypto_xor_cpy(u8 *dst, const u8 *src1, const u8 *src2, unsigned int size)
{
	__crypto_xor(dst, src1, src2, size);
}

static inline int crypto_memneq(const void *a, const void *b, size_t size)
{
	return __crypto_memneq(a, b, size) != 0UL ? 1 : 0;
}

#endif
