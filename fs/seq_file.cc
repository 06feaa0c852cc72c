/* Sequential files. */

#include <tarel/errno.h>
#include <tarel/start_kernel.h>

/* Temporary: Sequential files come with the VFS. */
extern "C" void seq_file_init(void)
{
}
