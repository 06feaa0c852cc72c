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
