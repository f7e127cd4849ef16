; tarnwick's Mode 7 camera engine: from a camera (position, height, heading, horizon line) it
; computes, for every ground line, the matrix M7A-M7D and the vertical scroll, and the main-screen
; table that hides the layer above the horizon, into one of two buffers in work RAM; in vertical
; blank it points the HDMA channels at the finished buffer and writes M7X, M7Y and BG1HOFS, so that
; no frame ever shows half of one camera.
;
; How a game uses it, each frame:
;   1. in the NMI handler (vertical blank): jsr engine_vblank
;   2. outside it (the main loop, after the NMI): change the camera variables, then jsr engine_update
;   engine_init once at reset, in forced blank, before the NMI is enabled.
;
; The geometry. Ground line d (0 = the horizon line, screen row = horizon + d) lies
; FOCAL * height / (d + 1/2) pixels ahead; one screen column spans s = height / (d + 1/2) pixels
; of the plane. With right = (cos, sin) and forward = (sin, -cos) for the heading:
;   M7A = M7D = 256 s cos, M7C = 256 s sin, M7B = -M7C,
;   BG1VOFS on that line = Y - FOCAL - (row + 1), so that the line term of the hardware,
;   M7B * (V - Y + line counter), is M7B * -FOCAL: the middle column lands FOCAL * s ahead.
;   M7X = X, M7Y = Y (whole pixels), BG1HOFS = X - 128.
; The field of view is 2 * atan(128 / FOCAL), fixed here: 59.94 degrees.
;
; The arithmetic. 256 s cos = (h16 * |cos14|) / 2^11 * 2 / (d + 1/2) / 2^8 with h16 the height in
; 1/16 pixel and cos14 the sine table's 1.14 value. K = min(65535, h16 * |cos14| >> 11) once per
; frame; then a table T[m] = K * m >> 8 for m = 128 to 255, and per line M7A's size is
; T[m(d)] >> j(d), where m(d) / 2^(8+j(d)) is 2 / (d + 1/2) rounded to 8 bits (engine_tables.inc).
; The result is held at 32767; the sign of cos (and of sin for M7C) is applied last.
;
; Register and RAM use: HDMA channels 0 to 5 (0 M7A, 1 M7B, 2 M7C, 3 M7D, 4 TM, 5 BG1VOFS).
; Work RAM $0000-$002F (direct page scratch, any routine here may change it), $0200-$023F (the camera
; and the engine's state), $0400-$05FF (the product tables), $0800-$17FF (the two buffers).
; The routines expect direct page 0 and a data bank that shows the low work RAM, the registers and
; this program's bank ($00 or $80: the flight runs at the fast ROM speed in $80), and leave A, X
; and Y 16 bits wide.
;
; Cost (measured on the emulator, in scan lines of CPU time, see engine_cost): engine_update costs
; 37 lines plus about 0.54 per ground line: 37 at horizon 223, 127 at 48, 160 at most at 0 (the
; two product tables take about 30 of the 37). engine_vblank: under one line.

.p816
.smart -

FOCAL       = 222               ; screen distance of the picture plane, in pixels
SCREEN_LINES = 224

M7A      = $211B
M7X      = $211F
M7Y      = $2120
BG1HOFS  = $210D
WRMPYA   = $4202
WRMPYB   = $4203
RDMPYL   = $4216
SLHV     = $2137
OPVCT    = $213D
STAT78   = $213F
HDMAEN   = $420C
DMAP0    = $4300
BBAD0    = $4301
A1T0     = $4302
A1B0     = $4304
DASB0    = $4307

ENGINE_CHANNELS = %00111111

; --- the camera: the game writes these before engine_update ---------------------------------------
engine_frame   = $0200          ; 32 bits: the flight program counts its frames here
camera_x       = $0204          ; signed 32 bits, 1/256 pixel; the picture shows the whole pixel
camera_y       = $0208
camera_height  = $020C          ; 16 bits, 1/16 pixel, 64 (4 pixels) to 8192 (512 pixels)
camera_angle   = $020E          ; 16 bits, 65536 a turn: 0 looks to the map's top, 16384 to its right;
                                ; the picture takes the top 10 bits (1024 headings)
camera_horizon = $0210          ; 16 bits, the first ground row, 0 to 223
engine_cost    = $0212          ; 16 bits: scan lines the last engine_update took
; the engine's own
back_base      = $0214          ; buffer being written: $0800 or $1000
ready          = $0216          ; non-zero: a finished buffer waits for the next vertical blank
next_x0        = $0218          ; registers of the finished buffer
next_y0        = $021A
start_line     = $021C

table_c        = $0400          ; T[m] for |cos| (128 words)
table_s        = $0500          ; and for |sin|

BUFFER0        = $0800
BUFFER_SIZE    = $0800
OFS_A          = $0000          ; M7A = M7D, 224 words
OFS_B          = $01C0          ; M7B
OFS_C          = $0380          ; M7C
OFS_V          = $0540          ; BG1VOFS
OFS_TM         = $0700          ; the TM table (direct, at most 9 bytes)
OFS_IND        = $0710          ; the indirect tables of A, B, C and V, 8 bytes each

; direct page scratch
p_a     = $00
p_b     = $02
p_c     = $04
p_v     = $06
sgn_c   = $08
sgn_s   = $0A
k_val   = $0C
d_end   = $0E
frac    = $10
k_lo8   = $12
k_hi    = $14
prod    = $16                   ; 32 bits
tmp     = $1A
tmp2    = $1C
mid1    = $1E
mid2    = $20

.export engine_init, engine_update, engine_vblank, engine_sine, engine_factor
.export engine_frame, camera_x, camera_y, camera_height, camera_angle, camera_horizon, engine_cost

; An HDMA channel's mode, destination and banks (all tables lie in the low work RAM, bank 0).
.macro CHANNEL n, mode, register
        lda #mode
        sta DMAP0 + $10 * n
        lda #register
        sta BBAD0 + $10 * n
        stz A1B0 + $10 * n
        stz DASB0 + $10 * n
.endmacro

; An indirect table: two blocks of 112 lines, a new word from `data` on every line. 16-bit A.
.macro INDIRECT_TABLE at, data
        lda #data
        sta at + 1
        lda #data + 2 * 112
        sta at + 4
        sep #$20
        .a8
        lda #$80 | 112
        sta at
        sta at + 3
        stz at + 6
        rep #$20
        .a16
.endmacro

.macro INDIRECT_TABLES buffer
        INDIRECT_TABLE buffer + OFS_IND, buffer + OFS_A
        INDIRECT_TABLE buffer + OFS_IND + 8, buffer + OFS_B
        INDIRECT_TABLE buffer + OFS_IND + 16, buffer + OFS_C
        INDIRECT_TABLE buffer + OFS_IND + 24, buffer + OFS_V
.endmacro

.segment "CODE"
        .a16
        .i16

; engine_init: takes nothing; sets up HDMA channels 0-5 and both buffers' indirect tables, zeroes
; the buffers. Forced blank or vertical blank only. Leaves HDMA off (engine_vblank turns it on).
engine_init:
        ldx #$0000
:       stz BUFFER0, x
        inx
        inx
        cpx #2 * BUFFER_SIZE
        bne :-
        INDIRECT_TABLES BUFFER0
        INDIRECT_TABLES BUFFER0 + BUFFER_SIZE
        sep #$20
        .a8
        CHANNEL 0, $42, <M7A            ; indirect, one register written twice
        CHANNEL 1, $42, <M7A + 1
        CHANNEL 2, $42, <M7A + 2
        CHANNEL 3, $42, <M7A + 3
        CHANNEL 4, $00, $2C             ; TM: direct, once
        CHANNEL 5, $42, <BG1HOFS + 1    ; BG1VOFS
        rep #$20
        .a16
        lda #BUFFER0
        sta back_base
        stz ready
        rts

; engine_vblank: takes nothing. If engine_update finished a buffer, points the channels at it and
; writes M7X, M7Y and BG1HOFS; clears ready. Vertical blank only (NMI handler), before line 0.
; Uses A, X. Cost: under one scan line.
engine_vblank:
        lda ready
        beq @done
        lda back_base
        tax                     ; X: the finished buffer
        clc
        adc #OFS_IND
        sta A1T0
        sta A1T0 + $30          ; M7D reads M7A's table
        adc #8
        sta A1T0 + $10
        adc #8
        sta A1T0 + $20
        adc #8
        sta A1T0 + $50
        txa
        adc #OFS_TM
        sta A1T0 + $40
        sep #$20
        .a8
        lda next_x0
        sta M7X
        lda next_x0 + 1
        sta M7X
        lda next_y0
        sta M7Y
        lda next_y0 + 1
        sta M7Y
        rep #$21
        .a16
        lda next_x0
        adc #.loword(-128)
        sep #$20
        .a8
        sta BG1HOFS
        xba
        sta BG1HOFS
        lda #ENGINE_CHANNELS
        sta HDMAEN
        rep #$20
        .a16
        txa
        eor #BUFFER0 ^ (BUFFER0 + BUFFER_SIZE)
        sta back_base           ; the next update writes the other buffer
        stz ready
@done:
        rts

; The scan line the picture is at, 0 to 261, in A.
read_line:
        sep #$20
        .a8
        lda STAT78              ; resets the counters' read order
        lda SLHV                ; latches them
        lda OPVCT
        xba
        lda OPVCT
        and #$01
        xba
        rep #$20
        .a16
        rts

; prod = A * tmp, unsigned 16 x 16 bits, by the CPU's 8 x 8 multiplier. Uses A, X.
.macro PRODUCT a_byte, b_byte, into
        lda a_byte
        sta WRMPYA
        lda b_byte
        sta WRMPYB
        .repeat 8               ; the product is ready 8 cycles on; more is kept for safety
        nop
        .endrepeat
        ldx RDMPYL
        stx into
.endmacro
multiply16:
        sta tmp2
        sep #$20
        .a8
        PRODUCT tmp2, tmp, prod
        PRODUCT tmp2 + 1, tmp + 1, prod + 2
        PRODUCT tmp2, tmp + 1, mid1
        PRODUCT tmp2 + 1, tmp, mid2
        stz prod + 4
        rep #$21
        .a16
        lda mid1
        adc prod + 1
        sta prod + 1
        bcc :+
        inc prod + 3
        clc
:       lda mid2
        adc prod + 1
        sta prod + 1
        bcc :+
        inc prod + 3
:       rts

; K = min(65535, height * |A| >> 11) into k_val; A is a 1.14 sine. Returns the sign mask
; ($0000 or $FFFF) in A.
scale_factor:
        ldx #$0000
        cmp #$8000
        bcc :+
        eor #$FFFF
        inc a
        ldx #$FFFF
:       phx
        ldy camera_height
        sty tmp
        jsr multiply16
        ; >> 11: bytes 1-3 shifted right by 3
        lda prod + 2
        cmp #$0800
        bcc :+
        lda #$FFFF              ; 2^27 and more: held
        bra @keep
:       lda prod + 1            ; bits 8-23; bits 24-26 come in from the top
        .repeat 3
        sep #$20
        lsr prod + 3
        rep #$20
        ror a
        .endrepeat
@keep:  sta k_val
        pla
        rts

; T[m] = K * m >> 8 for m = 128 to 255 into the table at X; K in k_val.
.macro PRODUCT_TABLE base
        lda k_val
        lsr a                   ; K * 128 >> 8, its fraction in frac's top bit
        tax
        lda #$0000
        ror a
        tay
        lda k_val
        xba
        and #$FF00
        sta k_lo8
        lda k_val
        xba
        and #$00FF
        sta k_hi
        txa
        .repeat 128, i
        sta base + 2 * i
        tax
        tya
        clc
        adc k_lo8
        tay
        txa
        adc k_hi
        .endrepeat
.endmacro

; One run of ground lines that share the shift j, for the signs of cos (negc) and sin (negs):
; Y from twice the first line to d_end.
.macro RUN_OF_SHIFT j, negc, negs
.local next, loop, keep, keep2
        lda engine_shift_start + 2 * (j + 1)
        cmp tmp2
        bcc :+
        lda tmp2
:       sta d_end
        ldy engine_shift_start + 2 * j
        cpy d_end
        bcs next
loop:
        ldx engine_factor, y    ; twice (m - 128)
        lda table_c, x
        .repeat j
        lsr a
        .endrepeat
        .if j = 0
        cmp #$8000
        bcc keep
        lda #$7FFF
keep:
        .endif
        .if negc
        eor #$FFFF
        inc a
        .endif
        sta (p_a), y
        lda table_s, x
        .repeat j
        lsr a
        .endrepeat
        .if j = 0
        cmp #$8000
        bcc keep2
        lda #$7FFF
keep2:
        .endif
        .if negs
        sta (p_b), y            ; M7B = -M7C = the size
        eor #$FFFF
        inc a
        sta (p_c), y
        .else
        sta (p_c), y
        eor #$FFFF
        inc a
        sta (p_b), y
        .endif
        iny
        iny
        cpy d_end
        bcc loop
next:
.endmacro

; All ground lines for one pair of signs.
.macro ALL_RUNS negc, negs
        .repeat 7, j
        RUN_OF_SHIFT j, negc, negs
        .endrepeat
.endmacro

; engine_update: takes the camera variables; fills the buffer at back_base and sets ready; the
; next engine_vblank shows it. Outside vertical blank or in it, but not while a finished buffer
; waits (ready non-zero: it returns at once). Uses A, X, Y and the direct page scratch; leaves the
; cost in engine_cost. Cost: see the head of this file.
engine_update:
        lda ready
        beq :+
        rts
:       jsr read_line
        sta start_line

        ; the heading's sine and cosine
        lda camera_angle
        lsr a
        lsr a
        lsr a
        lsr a
        lsr a
        and #$FFFE              ; 1024 headings, as a word index
        pha
        tax
        lda engine_sine, x
        jsr scale_factor
        sta sgn_s
        PRODUCT_TABLE table_s
        pla
        clc
        adc #2 * 256            ; cos = sin a quarter turn on
        and #2 * 1024 - 1
        tax
        lda engine_sine, x
        jsr scale_factor
        sta sgn_c
        PRODUCT_TABLE table_c

        ; the rows: pointers to the buffer's horizon row, so that Y = 2 d
        lda camera_horizon
        asl a
        sta tmp
        lda back_base
        clc
        adc tmp
        tax
        clc
        adc #OFS_A
        sta p_a
        txa
        adc #OFS_B
        sta p_b
        txa
        adc #OFS_C
        sta p_c
        txa
        adc #OFS_V
        sta p_v
        lda #2 * SCREEN_LINES
        sec
        sbc tmp
        sta tmp2                ; twice the number of ground lines

        ; BG1VOFS per line: Y - FOCAL - (row + 1), row = horizon + d
        lda camera_y + 1
        sta next_y0
        lda camera_x + 1
        sta next_x0
        lda next_y0
        sec
        sbc camera_horizon
        sec
        sbc #FOCAL + 1
        ldy #$0000
@scroll:
        sta (p_v), y
        dec a
        iny
        iny
        cpy tmp2
        bcc @scroll

        ; the matrix, run by run of the shift, in the loops of the signs
        lda sgn_c
        beq :+
        jmp negative_cos
:       lda sgn_s
        beq :+
        jmp negative_sin
:       ALL_RUNS 0, 0
        jmp matrix_done
negative_sin:
        ALL_RUNS 0, 1
        jmp matrix_done
negative_cos:
        lda sgn_s
        beq :+
        jmp both_negative
:       ALL_RUNS 1, 0
        jmp matrix_done
both_negative:
        ALL_RUNS 1, 1
matrix_done:

        jsr build_tm
        lda #$0001
        sta ready
        jsr read_line
        sec
        sbc start_line
        bpl :+
        clc
        adc #262                ; across the end of the frame
:       sta engine_cost
        rts

; The TM table of back_base: the horizon's rows with the layer off, the rest with it on, in blocks
; of at most 127 lines.
build_tm:
        lda back_base
        clc
        adc #OFS_TM
        tay
        lda camera_horizon
        ldx #$0010              ; sprites only
        jsr @blocks
        lda #SCREEN_LINES
        sec
        sbc camera_horizon
        ldx #$0011              ; layer 1 and sprites
        jsr @blocks
        sep #$20
        .a8
        lda #$00
        sta a:0, y
        rep #$20
        .a16
        rts
@blocks:                        ; A lines of value X from Y on
        stx tmp
@block: cmp #$0000
        beq @end
        cmp #128
        bcc @last
        sbc #127
        pha
        lda #127
        jsr @put
        pla
        bra @block
@last:  jsr @put
@end:   rts
@put:   sep #$20
        .a8
        sta a:0, y
        lda tmp
        sta a:1, y
        rep #$20
        .a16
        iny
        iny
        lda #$0000
        rts

.include "engine_tables.inc"
