/* The public-key cipher kind: requests go to the algorithm unchanged. */
#include <crypto/internal/akcipher.h>
#include <tarel/err.h>
#include <tarel/errno.h>
#include <tarel/export.h>
#include <tarel/seq_file.h>

#include "internal.h"

static void crypto_akcipher_exit_tfm(struct crypto_tfm *tfm)
{
	struct crypto_akcipher *akcipher = __crypto_akcipher_tfm(tfm);

	crypto_akcipher_alg(akcipher)->exit(akcipher);
}

static int crypto_akcipher_init_tfm(struct crypto_tfm *tfm)
{
	struct crypto_akcipher *akcipher = __crypto_akcipher_tfm(tfm);
	struct akcipher_alg *alg = crypto_akcipher_alg(akcipher);

	if (alg->exit)
		akcipher->base.exit = crypto_akcipher_exit_tfm;

	if (alg->init)
		return alg->init(akcipher);

	return 0;
}

static void crypto_akcipher_free_instance(struct crypto_instance *inst)
{
	struct akcipher_instance *akcipher = akcipher_instance(inst);

	akcipher->free(akcipher);
}

static void crypto_akcipher_show(struct seq_file *m, struct crypto_alg *alg)
{
	seq_printf(m, "type         : akcipher\n");
}

const struct crypto_type crypto_akcipher_type = {
	.extsize = crypto_alg_extsize,
	.init_tfm = crypto_akcipher_init_tfm,
	.show = crypto_akcipher_show,
	.free = crypto_akcipher_free_instance,
	.type = CRA_TYPE_AKCIPHER,
	.maskclear = ~CRA_TYPE_MASK,
	.maskset = CRA_TYPE_MASK,
	.tfmsize = offsetof(struct crypto_akcipher, base),
};

static void akcipher_prepare_alg(struct akcipher_alg *alg)
{
	struct crypto_alg *base = &alg->base;

	base->cra_type = &crypto_akcipher_type;
	base->cra_flags &= ~CRA_TYPE_MASK;
	base->cra_flags |= CRA_TYPE_AKCIPHER;
}

extern "C" {

int crypto_grab_akcipher(struct crypto_akcipher_spawn *spawn, const char *name, u32 type,
			 u32 mask)
{
	spawn->base.frontend = &crypto_akcipher_type;
	return crypto_grab_spawn(&spawn->base, name, type, mask);
}
EXPORT_SYMBOL_GPL(crypto_grab_akcipher);

struct crypto_akcipher *crypto_alloc_akcipher(const char *alg_name, u32 type, u32 mask)
{
	return (struct crypto_akcipher *)crypto_alloc_tfm(alg_name, &crypto_akcipher_type, type,
							  mask);
}
EXPORT_SYMBOL_GPL(crypto_alloc_akcipher);

int crypto_register_akcipher(struct akcipher_alg *alg)
{
	akcipher_prepare_alg(alg);
	return crypto_register_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_register_akcipher);

void crypto_unregister_akcipher(struct akcipher_alg *alg)
{
	crypto_unregister_alg(&alg->base);
}
EXPORT_SYMBOL_GPL(crypto_unregister_akcipher);

int akcipher_register_instance(struct crypto_template *tmpl, struct akcipher_instance *inst)
{
	akcipher_prepare_alg(&inst->alg);
	return crypto_register_instance(tmpl, akcipher_crypto_instance(inst));
}
EXPORT_SYMBOL_GPL(akcipher_register_instance);

} /* extern "C" */
