/* The key rings of processes and threads.
 *
 * Temporary: key rings come with key management; until then no
 * credentials hold one, so a change of file-system IDs has no ring to
 * update and a new thread gets none. */
#include <tarel/key.h>

extern "C" void key_fsuid_changed(struct cred *new_cred)
{
}

extern "C" void key_fsgid_changed(struct cred *new_cred)
{
}

extern "C" int install_thread_keyring_to_cred(struct cred *new_cred)
{
	return 0;
}
