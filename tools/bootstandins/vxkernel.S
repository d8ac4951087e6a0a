# A kernel for the boot media tests: a real x86 kernel image in the form boot loaders load (a boot sector, the
# setup header at 0x1F1, one setup sector, a protected-mode part that goes to 1 MiB), small enough to boot in a
# second in an emulator. Its setup code prints, to the screen and to COM1, the command line its loader passed,
# the size of the initrd it loaded and the first line of its own protected-mode part (which the demo
# installation fills with the version's name), proving the whole file was loaded; then it halts.
#
#   VXKERNEL cmdline=[<command line>] initrd=<bytes> payload=[<first line at 1 MiB>]
#   VXKERNEL halted
#
# The loader enters the setup code at 0x200 in real mode with DS = ES = SS = the segment of offset 0.
        .code16
        .text
        .globl _start
_start:
        # Started as a boot sector by mistake: stop here.
        jmp     .
        .org    0x1F1
setup_sects:    .byte 1
root_flags:     .word 0
syssize:        .long 0x20                  # the protected-mode part, in 16-byte units
ram_size:       .word 0
vid_mode:       .word 0xFFFF
root_dev:       .word 0
boot_flag:      .word 0xAA55
        .org    0x200
        jmp     setup
        .ascii  "HdrS"
        .word   0x0206                      # boot protocol 2.06
realmode_swtch: .long 0
start_sys_seg:  .word 0x1000
kernel_version: .word 0
type_of_loader: .byte 0
loadflags:      .byte 0x01                  # LOADED_HIGH: the protected-mode part at 1 MiB
setup_move_size: .word 0x8000
code32_start:   .long 0x100000
ramdisk_image:  .long 0
ramdisk_size:   .long 0
bootsect_kludge: .long 0
heap_end_ptr:   .word 0
ext_loader_ver: .byte 0
ext_loader_type: .byte 0
cmd_line_ptr:   .long 0
initrd_addr_max: .long 0x7FFFFFFF
kernel_alignment: .long 0x1000
relocatable_kernel: .byte 0
min_alignment:  .byte 0
xloadflags:     .word 0
cmdline_size:   .long 2047

setup:
        cli
        cld
        movw    %ds, %ax
        movw    %ax, %ss
        movw    $0x1F0, %sp                 # below the header, in the boot sector's room
        sti
        # The screen: cleared, written from its top row.
        movw    $0xB800, %ax
        movw    %ax, %es
        xorw    %di, %di
        movw    $0x0720, %ax
        movw    $80*25, %cx
        rep stosw
        xorw    %di, %di
        # The serial port: 115200 8N1.
        movw    $0x3FB, %dx
        movb    $0x80, %al
        outb    %al, %dx
        movw    $0x3F8, %dx
        movb    $1, %al
        outb    %al, %dx
        movw    $0x3F9, %dx
        xorb    %al, %al
        outb    %al, %dx
        movw    $0x3FB, %dx
        movb    $0x03, %al
        outb    %al, %dx

        movw    $s_cmdline, %si
        call    puts
        # The command line: a linear address below 1 MiB.
        movl    cmd_line_ptr, %eax
        testl   %eax, %eax
        jz      1f
        movl    %eax, %ebx
        shrl    $4, %ebx
        movw    %bx, %fs
        andw    $15, %ax
        movw    %ax, %si
        movw    $2047, %cx
2:      movb    %fs:(%si), %al
        testb   %al, %al
        jz      1f
        call    putc
        incw    %si
        loop    2b
1:      movw    $s_initrd, %si
        call    puts
        movl    ramdisk_size, %eax
        call    putdec
        movw    $s_payload, %si
        call    puts
        call    payload
        movw    $s_end, %si
        call    puts
        movw    $s_halted, %si
        call    puts
        cli
3:      hlt
        jmp     3b

# The first line of the protected-mode part, copied down from 1 MiB by the BIOS's block move.
payload:
        pushw   %es
        xorl    %eax, %eax
        movw    %ds, %ax
        shll    $4, %eax
        addl    $buffer, %eax
        movw    %ax, dst_base
        shrl    $16, %eax
        movb    %al, dst_base + 2
        pushw   %ds
        popw    %es
        movw    $gdt, %si
        movw    $32, %cx                    # words
        movb    $0x87, %ah
        int     $0x15
        popw    %es
        jc      2f
        movw    $buffer, %si
        movw    $64, %cx
1:      lodsb
        cmpb    $0x20, %al
        jb      2f
        call    putc
        loop    1b
2:      ret

# putc: AL to COM1 and to the screen.
putc:
        pushw   %dx
        pushw   %ax
        movw    $0x3FD, %dx
1:      inb     %dx, %al
        testb   $0x20, %al
        jz      1b
        popw    %ax
        movw    $0x3F8, %dx
        outb    %al, %dx
        cmpb    $'\n', %al
        je      2f
        movb    $0x07, %ah
        stosw
        popw    %dx
        ret
2:      # the next screen row
        pushw   %ax
        movw    %di, %ax
        xorw    %dx, %dx
        pushw   %bx
        movw    $160, %bx
        divw    %bx
        incw    %ax
        mulw    %bx
        movw    %ax, %di
        popw    %bx
        popw    %ax
        popw    %dx
        ret

# puts: the NUL-ended text at DS:SI.
puts:
        lodsb
        testb   %al, %al
        jz      1f
        call    putc
        jmp     puts
1:      ret

# putdec: EAX in decimal.
putdec:
        movl    $10, %ecx
        xorw    %bx, %bx
1:      xorl    %edx, %edx
        divl    %ecx
        pushw   %dx
        incw    %bx
        testl   %eax, %eax
        jnz     1b
2:      popw    %ax
        addb    $'0', %al
        call    putc
        decw    %bx
        jnz     2b
        ret

s_cmdline:      .asciz "VXKERNEL cmdline=["
s_initrd:       .asciz "] initrd="
s_payload:      .asciz " payload=["
s_end:          .asciz "]\r\n"
s_halted:       .asciz "VXKERNEL halted\r\n"

        .balign 8
# The block move's descriptor table: two empty, source (1 MiB), destination (the buffer), two empty.
gdt:    .quad   0, 0
        .word   0xFFFF
        .byte   0x00, 0x00, 0x10, 0x93
        .word   0
        .word   0xFFFF
dst_base: .byte 0, 0, 0, 0x93
        .word   0
        .quad   0, 0
buffer: .space  64

        .org    0x400
# The protected-mode part: never run; the demo installation writes the version's name here.
        .ascii  "VXKERNEL stand-in\n"
        .org    0x600
