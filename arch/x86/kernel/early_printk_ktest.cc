/* The early VGA console on the machine's own text screen: wrapping,
 * scrolling and the bytes it does not print.  The screen and the cursor
 * are saved first and given back afterwards. */
#include <asm/page.h>
#include <tarel/kernel.h>
#include <tarel/ktest.h>
#include <tarel/string.h>
#include <tarel/types.h>

struct console;

extern "C" {
extern int max_xpos, max_ypos, current_xpos, current_ypos;
void early_vga_write(struct console *con, const char *s, unsigned int n);
}

namespace {

constexpr int COLS = 80, ROWS = 25;
constexpr u16 BLANK = 0x0720;

volatile u16 *screen()
{
	return static_cast<volatile u16 *>(__va(0xb8000UL));
}

u16 cell(int x, int y)
{
	return screen()[y * COLS + x];
}

u16 saved_screen[COLS * ROWS];

void fill_screen(u16 v)
{
	for (int i = 0; i < COLS * ROWS; i++)
		screen()[i] = v;
}

/* Without a text screen behind 0xB8000 nothing here can be checked. */
bool have_text_screen()
{
	screen()[0] = 0x1234;
	return screen()[0] == 0x1234;
}

/* 300 bytes from row 23 wrap at 80 columns and scroll twice past row 25:
 * they end on rows 21 to 24, the old row 2 is now row 0, and the blank
 * fill of the last scroll follows the text. */
void vga_write_wraps_and_scrolls(struct ktest_case *tc)
{
	const int sx = current_xpos, sy = current_ypos, mx = max_xpos, my = max_ypos;
	char text[301];

	for (int i = 0; i < COLS * ROWS; i++)
		saved_screen[i] = screen()[i];
	if (!have_text_screen()) {
		ktest_note(tc, "no VGA text screen at 0xB8000");
		return;
	}
	max_xpos = COLS;
	max_ypos = ROWS;

	/* Each row of the old screen holds its own number. */
	for (int y = 0; y < ROWS; y++)
		for (int x = 0; x < COLS; x++)
			screen()[y * COLS + x] = (u16)(0x0100 | y);
	for (int i = 0; i < 300; i++)
		text[i] = (char)('a' + i % 26);
	text[300] = '\0';

	current_xpos = 0;
	current_ypos = 23;
	early_vga_write(nullptr, text, 300);

	KTEST_EXPECT_EQ(tc, current_ypos, 24);
	KTEST_EXPECT_EQ(tc, current_xpos, 60);
	/* Two scrolls moved old row 2 to row 0. */
	KTEST_EXPECT_EQ(tc, cell(0, 0), (u16)0x0102);
	KTEST_EXPECT_EQ(tc, cell(79, 20), (u16)0x0116);
	/* Byte i sits at row 21 + i / 80, column i % 80. */
	bool text_ok = true;
	for (int i = 0; i < 300; i++) {
		u16 want = (u16)(0x0700 | (unsigned char)text[i]);
		if (cell(i % COLS, 21 + i / COLS) != want) {
			ktest_note(tc, "byte %d: %#x, wanted %#x", i, cell(i % COLS, 21 + i / COLS), want);
			text_ok = false;
			break;
		}
	}
	KTEST_EXPECT(tc, text_ok);
	/* The rest of the last row is the blank the scroll filled in. */
	KTEST_EXPECT_EQ(tc, cell(60, 24), BLANK);
	KTEST_EXPECT_EQ(tc, cell(79, 24), BLANK);

	/* A line end goes to column 0 of the next row; a carriage return is
	 * dropped; a NUL or the count ends the write. */
	fill_screen(BLANK);
	current_xpos = 5;
	current_ypos = 3;
	early_vga_write(nullptr, "ab\r\ncd", 6);
	KTEST_EXPECT_EQ(tc, cell(5, 3), (u16)0x0761);
	KTEST_EXPECT_EQ(tc, cell(6, 3), (u16)0x0762);
	KTEST_EXPECT_EQ(tc, cell(7, 3), BLANK);
	KTEST_EXPECT_EQ(tc, cell(0, 4), (u16)0x0763);
	KTEST_EXPECT_EQ(tc, cell(1, 4), (u16)0x0764);
	KTEST_EXPECT_EQ(tc, current_xpos, 2);
	KTEST_EXPECT_EQ(tc, current_ypos, 4);

	early_vga_write(nullptr, "xyz", 2);
	KTEST_EXPECT_EQ(tc, cell(3, 4), (u16)0x0779);
	KTEST_EXPECT_EQ(tc, cell(4, 4), BLANK);
	const char with_nul[] = { 'q', '\0', 'r' };
	early_vga_write(nullptr, with_nul, 3);
	KTEST_EXPECT_EQ(tc, cell(4, 4), (u16)0x0771);
	KTEST_EXPECT_EQ(tc, cell(5, 4), BLANK);
	KTEST_EXPECT_EQ(tc, current_xpos, 5);

	for (int i = 0; i < COLS * ROWS; i++)
		screen()[i] = saved_screen[i];
	current_xpos = sx;
	current_ypos = sy;
	max_xpos = mx;
	max_ypos = my;
}

struct ktest_case early_printk_cases[] = {
	KTEST_CASE(vga_write_wraps_and_scrolls),
};

} // namespace

KTEST_SUITE(early_printk, early_printk_cases);
