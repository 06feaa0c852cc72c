/* The High Precision Event Timer: register layout and the block's use as
 * clocksource and global tick device. */
#ifndef _ASM_X86_HPET_H
#define _ASM_X86_HPET_H

#include <tarel/types.h>

struct hpet_dev;
struct irq_data;
struct irq_domain;
struct msi_msg;

#define HPET_MMAP_SIZE 1024

#define HPET_ID 0x000
#define HPET_PERIOD 0x004
#define HPET_CFG 0x010
#define HPET_STATUS 0x020
#define HPET_COUNTER 0x0f0

#define HPET_Tn_CFG(n) (0x100 + 0x20 * (n))
#define HPET_Tn_CMP(n) (0x108 + 0x20 * (n))
#define HPET_Tn_ROUTE(n) (0x110 + 0x20 * (n))
#define HPET_T0_CFG HPET_Tn_CFG(0)
#define HPET_T0_CMP HPET_Tn_CMP(0)

#define HPET_ID_NUMBER 0x00001f00
#define HPET_ID_NUMBER_SHIFT 8
#define HPET_ID_64BIT 0x00002000
#define HPET_ID_LEGSUP 0x00008000

#define HPET_CFG_ENABLE 0x001
#define HPET_CFG_LEGACY 0x002

#define HPET_TN_LEVEL 0x0002
#define HPET_TN_ENABLE 0x0004
#define HPET_TN_PERIODIC 0x0008
#define HPET_TN_PERIODIC_CAP 0x0010
#define HPET_TN_64BIT_CAP 0x0020
#define HPET_TN_SETVAL 0x0040
#define HPET_TN_32BIT 0x0100
#define HPET_TN_ROUTE 0x3e00
#define HPET_TN_FSB 0x4000
#define HPET_TN_FSB_CAP 0x8000
#define HPET_TN_ROUTE_SHIFT 9

/* The range of valid periods: 10 GHz to 10 MHz. */
#define HPET_MIN_PERIOD 100000UL
#define HPET_MAX_PERIOD 100000000UL

/* Channel flags of the per-CPU MSI devices. */
#define HPET_DEV_USED_BIT 2
#define HPET_DEV_USED (1 << HPET_DEV_USED_BIT)
#define HPET_DEV_VALID 0x8
#define HPET_DEV_FSB_CAP 0x1000
#define HPET_DEV_PERI_CAP 0x2000

extern "C" {
extern unsigned long hpet_address;
extern u8 hpet_blockid;
extern bool hpet_force_user;
extern bool boot_hpet_disable;
extern bool hpet_msi_disable;
extern unsigned long force_hpet_address;

int hpet_enable(void);
void hpet_disable(void);
int is_hpet_enabled(void);
unsigned int hpet_readl(unsigned int a);
/* The HPET block's MSI domain (null without one) and a channel's
 * interrupt in it (> 0) for front-side-bus delivery. */
struct irq_domain *hpet_create_irq_domain(int hpet_id);
int hpet_assign_irq(struct irq_domain *domain, struct hpet_dev *dev, int dev_num);
/* A channel's FSB route: its message, and its interrupt enable. */
void hpet_msi_write(struct hpet_dev *hdev, struct msi_msg *msg);
void hpet_msi_read(struct hpet_dev *hdev, struct msi_msg *msg);
void hpet_msi_mask(struct irq_data *data);
void hpet_msi_unmask(struct irq_data *data);
void force_hpet_resume(void);
}

#endif
