/* The early boot console, chosen by "earlyprintk=": a 16550-type serial
 * port at a legacy I/O port, or the VGA text screen.  It prints every
 * message until a real console takes over, or for ever with "keep". */

#include <asm/io.h>
#include <asm/page.h>
#include <asm/setup.h>
#include <tarel/console.h>
#include <tarel/init.h>
#include <tarel/kernel.h>
#include <tarel/kstrtox.h>
#include <tarel/printk.h>
#include <tarel/string.h>

#define DEFAULT_BAUD 9600

/* 16550 register numbers. */
#define TXR 0	/* transmit register; divisor latch low */
#define RXR 0
#define IER 1	/* interrupt enable; divisor latch high */
#define IIR 2
#define FCR 2	/* FIFO control */
#define LCR 3	/* line control */
#define MCR 4	/* modem control */
#define LSR 5	/* line status */
#define MSR 6
#define DLL 0
#define DLH 1

#define LCR_DLAB 0x80	/* selects the divisor latch */
#define LSR_XMTRDY 0x20	/* transmitter empty */

extern "C" {
unsigned long early_serial_base = 0x3f8;

unsigned int io_serial_in(unsigned long addr, int offset);
void io_serial_out(unsigned long addr, int offset, int value);
unsigned int mem32_serial_in(unsigned long addr, int offset);
void mem32_serial_out(unsigned long addr, int offset, int value);
int early_serial_putc(unsigned char ch);
void early_serial_write(struct console *con, const char *s, unsigned int n);
void early_serial_hw_init(unsigned int divisor);
void early_serial_init(char *s);
void early_vga_write(struct console *con, const char *s, unsigned int n);
void early_console_register(struct console *con, int keep_early);
int setup_early_printk(char *buf);
}

extern "C" unsigned int io_serial_in(unsigned long addr, int offset)
{
	return inb((u16)(addr + offset));
}

extern "C" void io_serial_out(unsigned long addr, int offset, int value)
{
	outb((u8)value, (u16)(addr + offset));
}

extern "C" unsigned int mem32_serial_in(unsigned long addr, int offset)
{
	return readl((const volatile void *)(addr + ((unsigned long)offset << 2)));
}

extern "C" void mem32_serial_out(unsigned long addr, int offset, int value)
{
	writel((u32)value, (volatile void *)(addr + ((unsigned long)offset << 2)));
}

static unsigned int (*serial_in)(unsigned long addr, int offset) = io_serial_in;
static void (*serial_out)(unsigned long addr, int offset, int value) = io_serial_out;

static inline void cpu_relax(void)
{
	__asm__ __volatile__("pause" : : : "memory");
}

/* A UART that never reports an empty transmitter is written to anyway
 * after 65535 polls. */
extern "C" int early_serial_putc(unsigned char ch)
{
	unsigned int timeout = 0xffff;

	while ((serial_in(early_serial_base, LSR) & LSR_XMTRDY) == 0 && --timeout)
		cpu_relax();
	serial_out(early_serial_base, TXR, ch);
	return timeout ? 0 : -1;
}

extern "C" void early_serial_write(struct console *con, const char *s, unsigned int n)
{
	while (*s && n-- > 0) {
		if (*s == '\n')
			early_serial_putc('\r');
		early_serial_putc(*s);
		s++;
	}
}

/* 8 data bits, no parity, one stop bit, no interrupts, no FIFO, DTR and
 * RTS raised, and the given divisor of 115200 baud. */
extern "C" void early_serial_hw_init(unsigned int divisor)
{
	serial_out(early_serial_base, LCR, 0x3);
	serial_out(early_serial_base, IER, 0);
	serial_out(early_serial_base, FCR, 0);
	serial_out(early_serial_base, MCR, 0x3);

	unsigned char c = serial_in(early_serial_base, LCR);
	serial_out(early_serial_base, LCR, c | LCR_DLAB);
	serial_out(early_serial_base, DLL, divisor & 0xff);
	serial_out(early_serial_base, DLH, (divisor >> 8) & 0xff);
	serial_out(early_serial_base, LCR, c & ~LCR_DLAB);
}

/* "[,]port[,baud]": the port is "0x" and a hexadecimal I/O port, or an
 * optional "ttyS" and a number choosing 0x3F8 or 0x2F8 (any other number
 * means 0x3F8); the baud rate defaults to 9600. */
extern "C" void __init early_serial_init(char *s)
{
	static const unsigned long bases[] = { 0x3f8, 0x2f8 };
	unsigned long baud = DEFAULT_BAUD;
	char *e;

	if (*s == ',')
		++s;

	if (*s) {
		unsigned int port;
		if (!strncmp(s, "0x", 2)) {
			early_serial_base = simple_strtoul(s, &e, 16);
		} else {
			if (!strncmp(s, "ttyS", 4))
				s += 4;
			port = simple_strtoul(s, &e, 10);
			if (port > 1 || s == e)
				port = 0;
			early_serial_base = bases[port];
		}
		s += strcspn(s, ",");
		if (*s == ',')
			s++;
	}

	if (*s) {
		baud = simple_strtoull(s, &e, 0);
		if (baud == 0 || s == e)
			baud = DEFAULT_BAUD;
	}

	serial_in = io_serial_in;
	serial_out = io_serial_out;
	early_serial_hw_init(115200 / baud);
}

static struct console early_serial_console = {
	.name = "earlyser",
	.write = early_serial_write,
	.flags = CON_PRINTBUFFER,
	.index = -1,
};

/*
 * The VGA text screen: 16-bit cells (character, then attribute) at
 * physical 0xB8000, read through the direct map.  The cursor starts below
 * the last row, so the first character scrolls what the firmware left on
 * the screen up by one row.
 */
#define VGA_TEXT_BASE 0xb8000UL
#define VGA_ATTR_NORMAL 0x07	/* light grey on black */
#define VGA_BLANK ((VGA_ATTR_NORMAL << 8) | ' ')

extern "C" {
int max_xpos = 80;
int max_ypos = 25;
int current_ypos = 25;
int current_xpos;
}

static inline volatile u16 *vga_cell(int x, int y)
{
	return (volatile u16 *)__va(VGA_TEXT_BASE) + y * max_xpos + x;
}

extern "C" void early_vga_write(struct console *con, const char *str, unsigned int n)
{
	char c;

	while ((c = *str++) != '\0' && n-- > 0) {
		if (current_ypos >= max_ypos) {
			for (int y = 1; y < max_ypos; y++)
				for (int x = 0; x < max_xpos; x++)
					*vga_cell(x, y - 1) = *vga_cell(x, y);
			for (int x = 0; x < max_xpos; x++)
				*vga_cell(x, max_ypos - 1) = VGA_BLANK;
			current_ypos = max_ypos - 1;
		}
		if (c == '\n') {
			current_xpos = 0;
			current_ypos++;
		} else if (c != '\r') {
			*vga_cell(current_xpos, current_ypos) = (u16)((VGA_ATTR_NORMAL << 8) | (unsigned char)c);
			if (++current_xpos >= max_xpos) {
				current_xpos = 0;
				current_ypos++;
			}
		}
	}
}

static struct console early_vga_console = {
	.name = "earlyvga",
	.write = early_vga_write,
	.flags = CON_PRINTBUFFER,
	.index = -1,
};

extern "C" void early_console_register(struct console *con, int keep_early)
{
	if (con->index != -1) {
		printk(KERN_CRIT "ERROR: earlyprintk= %s already used\n", con->name);
		return;
	}

	early_console = con;
	if (keep_early)
		early_console->flags &= ~CON_BOOT;
	else
		early_console->flags |= CON_BOOT;
	register_console(early_console);
}

/* Every position of the value is tested for a keyword, so a keyword is
 * found anywhere; a second one finds the console used already. */
extern "C" int __init setup_early_printk(char *buf)
{
	if (!buf)
		return 0;
	if (early_console)
		return 0;

	int keep = (strstr(buf, "keep") != nullptr);

	while (*buf != '\0') {
		if (!strncmp(buf, "serial", 6)) {
			buf += 6;
			early_serial_init(buf);
			early_console_register(&early_serial_console, keep);
			if (!strncmp(buf, ",ttyS", 5))
				buf += 5;
		}
		if (!strncmp(buf, "ttyS", 4)) {
			early_serial_init(buf + 4);
			early_console_register(&early_serial_console, keep);
		}
		if (!strncmp(buf, "vga", 3) && boot_params.screen_info.orig_video_isVGA == 1) {
			max_xpos = boot_params.screen_info.orig_video_cols;
			max_ypos = boot_params.screen_info.orig_video_lines;
			current_ypos = boot_params.screen_info.orig_y;
			early_console_register(&early_vga_console, keep);
		}
		/* A keyword may end the value: never step past its end into
		 * whatever follows it in memory. */
		if (*buf == '\0')
			break;
		buf++;
	}
	return 0;
}
early_param("earlyprintk", setup_early_printk);
