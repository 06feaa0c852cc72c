/* Integrity key rings. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Integrity key rings come with the security framework. */
extern "C" void integrity_load_keys(void)
{
}

#include <tarel/integrity.h>
#include <tarel/string.h>

/* Temporary: the integrity cache comes with integrity appraisal.  Until
 * then no inode is tracked, so an inode that goes has no record to drop. */
extern "C" void integrity_inode_free(struct inode *inode)
{
}

/* A module request for the RSA padding template is refused: it comes from
 * checking a module's signature, and the module loaded for it would need
 * that same check first. */
extern "C" int integrity_kernel_module_request(char *kmod_name)
{
	static const char pkcs1pad_rsa[] = "crypto-pkcs1pad(rsa,";

	if (strncmp(kmod_name, pkcs1pad_rsa, sizeof(pkcs1pad_rsa) - 1) == 0)
		return -EINVAL;
	return 0;
}
