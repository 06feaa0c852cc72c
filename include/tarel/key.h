/* Key rings, as credentials and user records hold them. */
#ifndef _TAREL_KEY_H
#define _TAREL_KEY_H

struct cred;
struct key;

extern "C" {
/* Drops a reference on a key (NULL is ignored). */
void key_put(struct key *key);
/* A thread key ring's owner or group follows its thread's new
 * file-system IDs. */
void key_fsuid_changed(struct cred *new_cred);
void key_fsgid_changed(struct cred *new_cred);
/* Gives the credentials a new, empty thread key ring. */
int install_thread_keyring_to_cred(struct cred *new_cred);
void key_init(void);
}

#endif
