; tarnwick's Mode 7 camera engine: from a camera (position, height, heading, horizon line) it
; computes, for every ground line, the matrix M7A-M7D and the vertical scroll, and the main-screen
; table that hides the layer above the horizon, into one of two sets of tables in work RAM; in
; vertical blank it points the HDMA channels at the finished set and writes M7X, M7Y and BG1HOFS,
; so that no frame ever shows half of one camera.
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
; The arithmetic. 256 s |cos| = P / 2^9 / (2d + 1) with P = height (1/16 pixel) * |cos| (the
; sine table's 1.14 value), at most 2^27. Once per frame, for each of |cos| and |sin|, a table
;   T[m] = (4 P + 2^15 + (m - 128) * (P >> 5)) >> 16,   m = 128 to 255
; (about P m / 2^21, rounded, built by 128 additions). Ground line d has an 8-bit factor m and a
; shift j from engine_tables.inc, m / 2^(10+j) being 1 / (2d + 1) rounded to 8 bits; its size is
; T[m] shifted right by j - 2, rounded (for j = 0 and 1, shifted left and held at 32767). The code
; of each line is written out with its m and j (GROUND_LINE), so a line is two loads, four stores
; and its shifts; the sizes and their negations go to four buffers, and the signs of cos and sin
; only choose which buffer each matrix channel reads.
;
; Registers, HDMA and RAM:
;   HDMA channels 1 to 6: 1 M7A, 2 M7B, 3 M7C, 4 M7D (M7A's table), 5 BG1VOFS, all indirect with a
;   word per line; 6 TM, direct. Channel 0 is left to the game (engine_vblank enables 1 to 6 only).
;   Work RAM $0000-$002F: direct page scratch (any routine here may change it); $0200-$021F: the
;   camera and the engine's state (below); and in each of the banks $7E and $7F, $2000-$2AFF: one
;   set of tables (the product tables, the buffers, the HDMA tables), the two sets taking turns.
; The routines expect direct page 0 and a data bank that shows the low work RAM, the registers and
; this program's bank ($00 or $80: the flight runs at the fast ROM speed in $80); they keep the
; data bank and leave A, X and Y 16 bits wide.
;
; Cost (measured on the emulator, in scan lines of CPU time, see engine_cost): engine_update costs
; 37 lines plus about 0.35 per ground line, the same at every height and heading: 37 at horizon
; 223, 98 at 48, 116 to 117 at 0 (the worst camera; the two product tables take about 28 of the
; fixed 37). engine_vblank: under one line. The engine's code and tables take 14.3 KiB of ROM (the
; ground lines 9.3 KiB, the product tables' code 3 KiB, the quarter-turn sine 514 bytes).

.p816
.smart -

FOCAL       = 222               ; screen distance of the picture plane, in pixels
SCREEN_LINES = 224

M7A      = $211B
M7B      = $211C
M7C      = $211D
M7D      = $211E
BG1VOFS  = $210E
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

ENGINE_CHANNELS = %01111110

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
back_bank      = $0214          ; bank of the set being written: $7E or $7F
ready          = $0216          ; non-zero: a finished set waits for the next vertical blank
next_x0        = $0218          ; registers of the finished set
next_y0        = $021A
start_line     = $021C

; --- one set of tables, at these addresses in bank $7E and again in bank $7F ----------------------
TABLE_C  = $2000                ; T[m] for |cos| (128 words)
TABLE_S  = $2100                ; and for |sin|
BUF_PA   = $2200                ; 256 s |cos| of ground line d at 2d (224 words)
BUF_NA   = $23C0                ; its negation
BUF_PC   = $2580                ; 256 s |sin|
BUF_NC   = $2740                ; its negation
BUF_V    = $2900                ; BG1VOFS
TM_TABLE = $2AC0                ; the TM table (direct, at most 9 bytes)
IND_A    = $2AD0                ; the indirect tables of M7A (and M7D), M7B, M7C and BG1VOFS
IND_B    = $2AD8
IND_C    = $2AE0
IND_V    = $2AE8
SET_START = $2000
SET_END   = $2B00

; direct page scratch
sgn_c   = $00                   ; $FFFF where cos < 0
sgn_s   = $02
init_c  = $04                   ; T's first value (32 bits: fraction, then whole) and step for cos
step_c  = $08
init_s  = $0C                   ; the same for sin
step_s  = $10
hz2     = $14                   ; twice the horizon
v_start = $16                   ; BG1VOFS of the last row
entry   = $18                   ; the code of the first ground line to compute
prod    = $1A                   ; 32 bits
tmp     = $1E
tmp2    = $20
mid1    = $22
mid2    = $24

.export engine_init, engine_update, engine_vblank, engine_sine_of, engine_sine, engine_entry
.export engine_frame, camera_x, camera_y, camera_height, camera_angle, camera_horizon, engine_cost

; An HDMA channel's mode, destination and table (the banks follow the set, see engine_vblank).
.macro CHANNEL n, mode, register, table
        lda #mode
        sta DMAP0 + $10 * n
        lda #register
        sta BBAD0 + $10 * n
        ldx #table
        stx A1T0 + $10 * n
.endmacro

.segment "CODE"
        .a16
        .i16

; engine_init: takes nothing; sets up HDMA channels 1-6 and both sets' indirect tables (two
; blocks of 112 lines each, their addresses filled in by engine_update), zeroes the sets. Forced
; blank or vertical blank only. Leaves HDMA off (engine_vblank turns it on).
engine_init:
        ldx #SET_START
:       lda #$0000
        sta f:$7E0000, x
        sta f:$7F0000, x
        inx
        inx
        cpx #SET_END
        bne :-
        sep #$20
        .a8
        ldx #IND_A
:       lda #$80 | 112          ; the two blocks' headers (the end byte is zero already)
        sta f:$7E0000, x
        sta f:$7F0000, x
        sta f:$7E0003, x
        sta f:$7F0003, x
        rep #$21
        .a16
        txa
        adc #8
        tax
        sep #$20
        .a8
        cpx #IND_V + 8
        bne :-
        CHANNEL 1, $42, <M7A, IND_A     ; indirect, one register written twice
        CHANNEL 2, $42, <M7B, IND_B
        CHANNEL 3, $42, <M7C, IND_C
        CHANNEL 4, $42, <M7D, IND_A
        CHANNEL 5, $42, <BG1VOFS, IND_V
        CHANNEL 6, $00, $2C, TM_TABLE   ; TM: direct, once
        lda #$7E
        sta back_bank
        stz back_bank + 1
        rep #$20
        .a16
        stz ready
        rts

; engine_vblank: takes nothing. If engine_update finished a set, points the channels at its bank
; and writes M7X, M7Y and BG1HOFS; clears ready. Vertical blank only (NMI handler), before line 0.
; Uses A. Cost: under one scan line.
engine_vblank:
        lda ready
        beq @done
        sep #$20
        .a8
        lda back_bank
        .repeat 5, i
        sta A1B0 + $10 * (i + 1)        ; the indirect tables' bank
        sta DASB0 + $10 * (i + 1)       ; and the data's
        .endrepeat
        sta A1B0 + $60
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
        lda back_bank
        eor #$01                ; the next update writes the other set
        sta back_bank
        rep #$20
        .a16
        stz ready
@done:
        rts

; engine_sine_of: takes twice a heading k (0 to 2046, 1024 headings a turn) in A; leaves the sine
; of k / 1024 of a turn, a signed 1.14 value, in A, from the quarter-turn table engine_sine. Uses X.
engine_sine_of:
        cmp #2 * 512
        bcc engine_quarter_sine
        sbc #2 * 512            ; the second half turn: the first's, negated
        jsr engine_quarter_sine
        eor #$FFFF
        inc a
        rts
engine_quarter_sine:            ; 0 to 1022 in A
        cmp #2 * 256 + 1
        bcc :+
        eor #$FFFF              ; the second quarter: sin(k) = sin(512 - k), as 1024 - A
        clc
        adc #2 * 512 + 1
:       tax
        lda engine_sine, x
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

; P = height * |A| (A a 1.14 sine) into prod; then T's first value 4 P + 2^15 at Y and its step
; P >> 5 at Y + 4, each 32 bits with T in the high word. Returns the sign mask ($0000 or $FFFF)
; in A.
table_factor:
        ldx #$0000
        cmp #$8000
        bcc :+
        eor #$FFFF
        inc a
        ldx #$FFFF
:       phx
        phy
        ldy camera_height
        sty tmp
        jsr multiply16
        ply
        lda prod                ; 4 P + 2^15
        asl a
        sta a:0, y
        lda prod + 2
        rol a
        sta a:2, y
        lda a:0, y
        asl a
        sta a:0, y
        lda a:2, y
        rol a
        sta a:2, y
        lda a:0, y
        eor #$8000
        sta a:0, y
        bmi :+
        lda a:2, y              ; the half carried
        inc a
        sta a:2, y
:       .repeat 5               ; P >> 5
        lsr prod + 2
        ror prod
        .endrepeat
        lda prod
        sta a:4, y
        lda prod + 2
        sta a:6, y
        pla
        rts

; T[m] for m = 128 to 255 into the table at `base` (data bank: the set being written).
.macro PRODUCT_TABLE base, init, step
        ldy init
        lda init + 2
        .repeat 128, i
        sta base + 2 * i
        .if i < 127
        tax
        tya
        clc
        adc step
        tay
        txa
        adc step + 2
        .endif
        .endrepeat
.endmacro

; The size of a line from its table value in A: shifted right by j - 2 and rounded, or left.
.macro LINE_SCALE j
.local keep
        .if j >= 3
        .repeat j - 2
        lsr a
        .endrepeat
        adc #$0000              ; the last bit shifted out rounds
        .elseif j = 1
        asl a
        .elseif j = 0
        asl a
        asl a
        cmp #$8000
        bcc keep
        lda #$7FFF              ; held
keep:
        .endif
.endmacro

; Ground line d from its factor index i = m - 128 and shift j; X holds its BG1VOFS and moves on
; to the next nearer line's.
.macro GROUND_LINE d, i, j
.ident(.sprintf("ground_%d", d)):
        lda TABLE_C + 2 * i
        LINE_SCALE j
        sta BUF_PA + 2 * d
        eor #$FFFF
        inc a
        sta BUF_NA + 2 * d
        lda TABLE_S + 2 * i
        LINE_SCALE j
        sta BUF_PC + 2 * d
        eor #$FFFF
        inc a
        sta BUF_NC + 2 * d
        stx BUF_V + 2 * d
        inx
.endmacro

; One channel's indirect table: its two blocks read the buffer from the top row on, so that the
; horizon row reads ground line 0 (the rows above read whatever lies before it: TM hides them).
.macro POINT table, buffer
        lda #buffer
        sec
        sbc hz2
        sta table + 1
        clc
        adc #2 * 112
        sta table + 4
.endmacro

; engine_update: takes the camera variables; fills the set in bank back_bank and sets ready; the
; next engine_vblank shows it. Outside vertical blank or in it, but not while a finished set
; waits (ready non-zero: it returns at once). Uses A, X, Y and the direct page scratch, the
; multiplier ($4202, $4203, $4216) and the counter latch ($2137, $213D, $213F); leaves the cost in
; engine_cost. Cost: see the head of this file.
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
        jsr engine_sine_of
        ldy #init_s
        jsr table_factor
        sta sgn_s
        pla
        clc
        adc #2 * 256            ; cos = sin a quarter turn on
        and #2 * 1024 - 1
        jsr engine_sine_of
        ldy #init_c
        jsr table_factor
        sta sgn_c

        lda camera_horizon
        asl a
        sta hz2
        eor #$FFFF
        sec
        adc #2 * 223            ; twice the farthest ground line
        tax
        lda engine_entry, x
        sta entry
        lda camera_x + 1
        sta next_x0
        lda camera_y + 1
        sta next_y0
        sec
        sbc #FOCAL + SCREEN_LINES
        sta v_start             ; Y - FOCAL - (223 + 1)

        sep #$20
        .a8
        lda back_bank
        pha
        plb                     ; data bank: the set being written
        rep #$20
        .a16
        PRODUCT_TABLE TABLE_S, init_s, step_s
        PRODUCT_TABLE TABLE_C, init_c, step_c

        ; the channels read the sizes of the signs of cos (M7A) and sin (M7C), M7B the other
        lda sgn_c
        beq :+
        POINT IND_A, BUF_NA
        bra @sin
:       POINT IND_A, BUF_PA
@sin:   lda sgn_s
        beq :+
        POINT IND_C, BUF_NC
        POINT IND_B, BUF_PC
        bra @rows
:       POINT IND_C, BUF_PC
        POINT IND_B, BUF_NC
@rows:  POINT IND_V, BUF_V
        jsr build_tm
        ldx v_start
        jmp (entry)             ; the ground lines, the farthest first
ground_done:
        sep #$20
        .a8
        lda #$80
        pha
        plb
        rep #$20
        .a16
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

; The TM table of the set being written (data bank): the horizon's rows with the layer off, the
; rest with it on, in blocks of at most 127 lines.
build_tm:
        ldy #TM_TABLE
        lda hz2
        lsr a
        ldx #$0010              ; sprites only
        jsr @blocks
        lda hz2
        lsr a
        eor #$FFFF
        sec
        adc #SCREEN_LINES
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
