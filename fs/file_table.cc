/* Open file objects.
 *
 * Temporary: open files come with the descriptor tables; until then the
 * start-up steps have nothing to set up. */

#include <tarel/fs.h>

extern "C" void files_init(void)
{
}

extern "C" void files_maxfiles_init(void)
{
}

#include <tarel/file.h>

/* Temporary: no file can be opened before the descriptor tables land, so
 * there is never a reference to drop. */
extern "C" void fput(struct file *file)
{
}
