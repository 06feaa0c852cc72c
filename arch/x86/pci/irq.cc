/* Legacy PCI interrupt routing and the 8259's edge/level register.
 *
 * Temporary: the interrupt routers come with PCI; until then no IRQ is
 * switched to level triggering. */

extern "C" void elcr_set_level_irq(unsigned int irq)
{
}
