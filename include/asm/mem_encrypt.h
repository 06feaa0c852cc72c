/* Memory encryption: absent in this configuration, so its hooks do nothing. */
#ifndef _ASM_X86_MEM_ENCRYPT_H
#define _ASM_X86_MEM_ENCRYPT_H

extern "C" {
void mem_encrypt_init(void);
/* Frees the section of data kept decrypted for the firmware; there is
 * none without memory encryption. */
void mem_encrypt_free_decrypted_mem(void);
}

#endif
