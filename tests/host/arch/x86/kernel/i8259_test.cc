// The 8259 pair over the fake port space: a device model of the two
// controllers' mask and in-service registers, and the order of every
// command written.  Covers the probe, initialisation, masking, the
// acknowledgement of master and slave lines and spurious interrupts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../lib/klog_capture.h"

#include <asm/hw_irq.h>
#include <asm/i8259.h>
#include <tarel/atomic.h>
#include <tarel/irq.h>

extern "C" {
extern bool (*tarel_host_port_read)(u16 port, int size, u32 *val);
extern bool (*tarel_host_port_write)(u16 port, u32 value, int size);
extern u8 tarel_host_ports[];
}

namespace {

struct Pic {
	u8 imr = 0;
	u8 isr = 0;
	u8 irr = 0;
	bool read_isr = false; // OCW3 selected the in-service register
};
Pic master, slave;
bool absent; // no 8259: the mask port floats to 0xff
std::vector<std::pair<u16, u8>> cmds;

Pic *pic_of(u16 port)
{
	if (port == PIC_MASTER_CMD || port == PIC_MASTER_IMR)
		return &master;
	if (port == PIC_SLAVE_CMD || port == PIC_SLAVE_IMR)
		return &slave;
	return nullptr;
}

bool pic_read(u16 port, int size, u32 *val)
{
	Pic *p = pic_of(port);
	if (!p)
		return false;
	if (absent)
		*val = 0xff;
	else if (port == PIC_MASTER_IMR || port == PIC_SLAVE_IMR)
		*val = p->imr;
	else
		*val = p->read_isr ? p->isr : p->irr;
	return true;
}

bool pic_write(u16 port, u32 value, int size)
{
	Pic *p = pic_of(port);
	if (!p)
		return false;
	cmds.push_back({ port, (u8)value });
	if (port == PIC_MASTER_IMR || port == PIC_SLAVE_IMR)
		p->imr = (u8)value;
	else if (value == 0x0b)
		p->read_isr = true;
	else if (value == 0x0a)
		p->read_isr = false;
	return true;
}

std::vector<std::pair<u16, u8>> commands_to(u16 port)
{
	std::vector<std::pair<u16, u8>> out;
	for (auto &c : cmds)
		if (c.first == port)
			out.push_back(c);
	return out;
}

class I8259 : public ::testing::Test {
protected:
	struct legacy_pic *saved;
	unsigned int saved_mask;

	void SetUp() override
	{
		master = {};
		slave = {};
		absent = false;
		cmds.clear();
		klog::clear();
		tarel_host_port_read = pic_read;
		tarel_host_port_write = pic_write;
		saved = legacy_pic;
		saved_mask = cached_irq_mask;
	}
	void TearDown() override
	{
		tarel_host_port_read = nullptr;
		tarel_host_port_write = nullptr;
		legacy_pic = saved;
		cached_irq_mask = saved_mask;
	}

	void ack(unsigned int irq)
	{
		struct irq_data d = {};
		d.irq = irq;
		i8259A_chip.irq_mask_ack(&d);
	}
};

TEST_F(I8259, ProbeKeepsThePicThatReadsItsMaskBack)
{
	EXPECT_EQ(legacy_pic->probe(), 16);
	EXPECT_EQ(legacy_pic, saved);
	EXPECT_EQ(master.imr, 0xfb); // all but the cascade
	EXPECT_EQ(slave.imr, 0xff);
	EXPECT_EQ(klog::text, "");
}

TEST_F(I8259, ProbeWithoutAPicChoosesTheNullPic)
{
	absent = true;
	EXPECT_EQ(legacy_pic->probe(), 0);
	EXPECT_EQ(legacy_pic, &null_legacy_pic);
	EXPECT_EQ(nr_legacy_irqs(), 0);
	EXPECT_EQ(legacy_pic->irq_pending(3), 0);
	EXPECT_NE(klog::text.find("Using NULL legacy PIC\n"), std::string::npos);
}

TEST_F(I8259, InitialisationWordsInOrder)
{
	cached_irq_mask = 0xfffb;
	legacy_pic->init(0);
	std::vector<std::pair<u16, u8>> want = {
		{ 0x21, 0xff }, { 0x20, 0x11 }, { 0x21, 0x30 }, { 0x21, 0x04 }, { 0x21, 0x01 },
		{ 0xa0, 0x11 }, { 0xa1, 0x38 }, { 0xa1, 0x02 }, { 0xa1, 0x01 },
		{ 0x21, 0xfb }, { 0xa1, 0xff },
	};
	EXPECT_EQ(cmds, want);
	EXPECT_EQ(i8259A_chip.irq_mask_ack == i8259A_chip.irq_mask, false);

	// Automatic EOI: ICW4 0x03 on the master, and nothing left to
	// acknowledge: the acknowledgement only masks.
	cmds.clear();
	legacy_pic->init(1);
	EXPECT_EQ(cmds[4], (std::pair<u16, u8>{ 0x21, 0x03 }));
	EXPECT_EQ(i8259A_chip.irq_mask_ack, i8259A_chip.irq_mask);
	legacy_pic->init(0);
}

TEST_F(I8259, MaskingWritesOnlyTheOwningHalf)
{
	cached_irq_mask = 0xffff;
	legacy_pic->unmask(10);
	EXPECT_EQ(cached_irq_mask, 0xfbffu);
	EXPECT_EQ(cmds, (std::vector<std::pair<u16, u8>>{ { 0xa1, 0xfb } }));
	cmds.clear();
	legacy_pic->unmask(1);
	EXPECT_EQ(cmds, (std::vector<std::pair<u16, u8>>{ { 0x21, 0xfd } }));
	cmds.clear();
	legacy_pic->mask(1);
	EXPECT_EQ(cmds, (std::vector<std::pair<u16, u8>>{ { 0x21, 0xff } }));
}

TEST_F(I8259, SlaveLineGetsTwoSpecificEoisSlaveFirst)
{
	cached_irq_mask = 0x0000;
	ack(10);
	std::vector<std::pair<u16, u8>> eois;
	for (auto &c : cmds)
		if ((c.first == PIC_MASTER_CMD || c.first == PIC_SLAVE_CMD) && (c.second & 0xf8) == 0x60)
			eois.push_back(c);
	EXPECT_EQ(eois, (std::vector<std::pair<u16, u8>>{ { 0xa0, 0x62 }, { 0x20, 0x62 } }));
	EXPECT_EQ(cached_irq_mask, 1u << 10);
	EXPECT_EQ(slave.imr, 0x04);

	cmds.clear();
	ack(3);
	EXPECT_EQ(commands_to(PIC_MASTER_CMD), (std::vector<std::pair<u16, u8>>{ { 0x20, 0x63 } }));
	EXPECT_TRUE(commands_to(PIC_SLAVE_CMD).empty());
}

TEST_F(I8259, SpuriousIrq7IsReportedOnceButAlwaysCounted)
{
	int errs = atomic_read(&irq_err_count);

	for (int i = 0; i < 3; i++) {
		// Masked and not in service: the controller made it up.
		cached_irq_mask = 1u << 7;
		cmds.clear();
		ack(7);
		// It is still acknowledged.
		auto m = commands_to(PIC_MASTER_CMD);
		ASSERT_FALSE(m.empty());
		EXPECT_EQ(m.back(), (std::pair<u16, u8>{ 0x20, 0x67 }));
	}
	EXPECT_EQ(atomic_read(&irq_err_count), errs + 3);
	size_t first = klog::text.find("spurious 8259A interrupt: IRQ7.\n");
	EXPECT_NE(first, std::string::npos);
	EXPECT_EQ(klog::text.find("spurious 8259A interrupt", first + 1), std::string::npos);

	// A masked line that is in service is real: nothing reported.
	klog::clear();
	cached_irq_mask = 1u << 5;
	master.isr = 1u << 5;
	ack(5);
	EXPECT_EQ(atomic_read(&irq_err_count), errs + 3);
	EXPECT_EQ(klog::text, "");
}

TEST_F(I8259, SuspendLeavesEdgeOnlyInputsOut)
{
	tarel_host_ports[PIC_ELCR1] = 0xff;
	tarel_host_ports[PIC_ELCR2] = 0xff;
	i8259A_suspend();
	tarel_host_ports[PIC_ELCR1] = 0;
	tarel_host_ports[PIC_ELCR2] = 0;
	i8259A_resume();
	EXPECT_EQ(tarel_host_ports[PIC_ELCR1], 0xf8); // inputs 0, 1, 2
	EXPECT_EQ(tarel_host_ports[PIC_ELCR2], 0xde); // inputs 8 and 13
}

} // namespace
