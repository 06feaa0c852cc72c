/* Memory encryption hooks.  This kernel runs without encrypted memory, so
 * there are no bounce buffers to mark decrypted at start-up and no section
 * of decrypted data to give back when start-up memory is freed. */
#include <tarel/init.h>
#include <tarel/start_kernel.h>
#include <asm/mem_encrypt.h>

extern "C" void __init mem_encrypt_init(void)
{
}

extern "C" void __init mem_encrypt_free_decrypted_mem(void)
{
}
