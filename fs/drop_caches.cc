/* The drop_caches switch: an administrator drops clean page cache,
 * reclaimable slab objects, or both. */

#include <tarel/fs.h>
#include <tarel/printk.h>
#include <tarel/sched.h>
#include <tarel/sysctl.h>
#include <tarel/vmstat.h>

extern "C" {
int sysctl_drop_caches;
}

/* Walks s_inodes, giving the processor away between inodes: the inode in
 * hand keeps its reference until the next one is pinned, so the walk's
 * position stays valid while the list lock is dropped. */
extern "C" void drop_pagecache_sb(struct super_block *sb, void *unused)
{
	struct inode *inode, *toput_inode = nullptr;

	spin_lock(&sb->s_inode_list_lock);
	list_for_each_entry(inode, &sb->s_inodes, i_sb_list) {
		spin_lock(&inode->i_lock);
		if ((inode->i_state & (I_FREEING | I_WILL_FREE | I_NEW)) ||
		    (inode->i_mapping->nrpages == 0 && !need_resched())) {
			spin_unlock(&inode->i_lock);
			continue;
		}
		__iget(inode);
		spin_unlock(&inode->i_lock);
		spin_unlock(&sb->s_inode_list_lock);

		invalidate_mapping_pages(inode->i_mapping, 0, -1);
		iput(toput_inode);
		toput_inode = inode;

		cond_resched();
		spin_lock(&sb->s_inode_list_lock);
	}
	spin_unlock(&sb->s_inode_list_lock);
	iput(toput_inode);
}

extern "C" int drop_caches_sysctl_handler(struct ctl_table *table, int write,
					  void __user *buffer, size_t *length, loff_t *ppos)
{
	static int stfu;
	int ret;

	ret = proc_dointvec_minmax(table, write, buffer, length, ppos);
	if (ret)
		return ret;
	if (write) {
		if (sysctl_drop_caches & 1) {
			iterate_supers(drop_pagecache_sb, nullptr);
			count_vm_events(DROP_PAGECACHE, 1);
		}
		if (sysctl_drop_caches & 2) {
			drop_slab();
			count_vm_events(DROP_SLAB, 1);
		}
		if (!stfu)
			pr_info("%s (%d): drop_caches: %d\n", current->comm, task_pid_nr(current),
				sysctl_drop_caches);
		stfu |= sysctl_drop_caches & 4;
	}
	return 0;
}
