/* Live-patch transitions.
 *
 * Temporary: no live patch can be loaded, so no task has a transition
 * pending; live patching replaces this. */

struct task_struct;

extern "C" void klp_update_patch_state(struct task_struct *task)
{
}
