/* Memory-mapping accounting shared by the mapping calls. */
#ifndef _TAREL_MMAN_H
#define _TAREL_MMAN_H

struct mm_struct;

extern "C" {
/* Whether pages more pages may be committed under the overcommit policy;
 * cap_sys_admin leaves the administrator's reserve usable.  0 (the
 * pages are counted as committed) or -ENOMEM. */
int __vm_enough_memory(struct mm_struct *mm, long pages, int cap_sys_admin);
}

#endif
