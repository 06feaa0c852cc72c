/* File integrity: the calls the security framework makes directly. */
#ifndef _TAREL_INTEGRITY_H
#define _TAREL_INTEGRITY_H

struct inode;

extern "C" {
/* Drops the integrity record of an inode that goes. */
void integrity_inode_free(struct inode *inode);
/* -EINVAL for a module request the integrity rules forbid, else 0. */
int integrity_kernel_module_request(char *kmod_name);
}

#endif
