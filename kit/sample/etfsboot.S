# The sample kit's no-emulation CD boot sector, and its bootmgr, which a USB stick's chain loader
# starts. It cannot start Windows PE (the sample has none), so it says what to do on the screen and
# on the first serial port, where a machine without a display (or a test) can read it, adds the
# line by which a boot test knows that the boot code ran, and stops.
        .code16
        .text
        .globl _start
_start:
        # BIOSes enter a CD's boot sector at 0000:7C00 or 07C0:0000, a chain loader enters bootmgr
        # at 2000:0000: the message is found relative to where the code runs, not at a fixed offset.
        call    here
here:
        popw    %bx
        subw    $here, %bx
        cli
        movw    %cs, %ax
        movw    %ax, %ds
        xorw    %ax, %ax
        movw    %ax, %ss
        movw    $0x7C00, %sp
        sti
        cld
        call    serial_init
        leaw    message(%bx), %si
next_char:
        lodsb
        testb   %al, %al
        jz      stop
        call    put_char
        jmp     next_char
stop:
        cli
halt:
        hlt
        jmp     halt

# Writes AL to the screen through the BIOS teletype and to COM1.
put_char:
        pushw   %si
        pushw   %ax
        movb    $0x0E, %ah
        movw    $0x0007, %bx
        int     $0x10
        popw    %ax
        call    serial_put
        popw    %si
        ret

# COM1 at 115200 baud, 8 data bits, no parity, one stop bit, FIFO on, no interrupts.
serial_init:
        movw    $0x3F9, %dx
        movb    $0x00, %al
        outb    %al, %dx
        movw    $0x3FB, %dx
        movb    $0x80, %al
        outb    %al, %dx
        movw    $0x3F8, %dx
        movb    $0x01, %al
        outb    %al, %dx
        movw    $0x3F9, %dx
        movb    $0x00, %al
        outb    %al, %dx
        movw    $0x3FB, %dx
        movb    $0x03, %al
        outb    %al, %dx
        movw    $0x3FA, %dx
        movb    $0xC7, %al
        outb    %al, %dx
        movw    $0x3FC, %dx
        movb    $0x03, %al
        outb    %al, %dx
        ret

# Waits until the transmitter holds no byte, then sends AL.
serial_put:
        movb    %al, %ah
        movw    $0x3FD, %dx
wait_transmitter:
        inb     %dx, %al
        testb   $0x20, %al
        jz      wait_transmitter
        movb    %ah, %al
        movw    $0x3F8, %dx
        outb    %al, %dx
        ret

message:
        .ascii  "QuarnyBootCD sample kit: put a real kit's files in place to boot Windows PE.\r\n"
        .ascii  "QuarnyBootCD sample boot code reached (BIOS)\r\n"
        .byte   0

        # One CD sector: the BIOS loads the whole file.
        .org    2048
