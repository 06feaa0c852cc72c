/* Mount namespaces, as namespace sets hold them. */
#ifndef _TAREL_MNT_NAMESPACE_H
#define _TAREL_MNT_NAMESPACE_H

struct fs_struct;
struct mnt_namespace;
struct user_namespace;

extern "C" {
/* The old namespace with a new reference, or a copy of it for the
 * new-mount-namespace flag (new_fs's root and working directory moved
 * into the copy); an error pointer when that cannot be made. */
struct mnt_namespace *copy_mnt_ns(unsigned long flags, struct mnt_namespace *ns,
				  struct user_namespace *user_ns, struct fs_struct *new_fs);
void put_mnt_ns(struct mnt_namespace *ns);
}

#endif
