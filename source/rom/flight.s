; tarnwick's flight over a Mode 7 map: shows the plane as `tarnwick-cli preview` draws it and lets
; joypad 1 turn (Left, Right) and move (Up, Down) the camera. The program only reads its parameter
; block; the converter fills it, the palette, the VRAM image and the heading tables in.
;
; Every frame's work happens in the NMI handler, inside vertical blank, so that the registers and
; the HDMA table addresses change together between two frames and no frame is ever drawn with half
; of them updated.

.p816
.smart -

.include "video.inc"

; --- hardware registers of its own (video.inc holds those both flights use) ------------------
BG1HOFS  = $210D
BG1VOFS  = $210E
VMAIN    = $2115
VMADDL   = $2116
VMDATAL  = $2118
M7X      = $211F
M7Y      = $2120
WOBJSEL  = $2125
JOYSER0  = $4016

MATRIX_CHANNELS = %00001111     ; HDMA channels 0-3 feed M7A-M7D
TM_CHANNEL      = 4             ; and channel 4 the main screen designation
ALL_CHANNELS    = MATRIX_CHANNELS | (1 << TM_CHANNEL)

; Joypad 1 after eight serial reads: B Y Select Start Up Down Left Right, from bit 7 down.
PAD_UP    = %00001000
PAD_DOWN  = %00000100
PAD_LEFT  = %00000010
PAD_RIGHT = %00000001

; --- work RAM: the camera, at fixed addresses so that a debugger (or a test) can read it --------
heading  = $0100                ; index into the heading tables (byte)
pos_x    = $0101                ; position in 1/256 map pixels, signed 32-bit little-endian
pos_y    = $0105

; direct page scratch
pad      = $00                  ; buttons held this frame
step     = $02                  ; 32-bit signed step
whole_x  = $06                  ; whole-pixel position, 16-bit
whole_y  = $08

.segment "CODE"

reset:
        sei
        clc
        xce                     ; native mode
        rep #$38                ; 16-bit A, X, Y; binary arithmetic
        .a16
        .i16
        ldx #$1FFF
        txs
        lda #$0000
        tcd
        sep #$20
        .a8
        pha
        plb                     ; data bank 0: registers and the low work RAM

        lda #$80
        sta INIDISP             ; forced blank while the video memory is filled
        stz NMITIMEN
        stz HDMAEN
        stz MEMSEL
        jsr clear_video_registers
        jsr hide_sprites
        jsr upload_vram
        jsr upload_palette
        jsr set_up_hdma

        ; the camera starts where the converter put it
        lda rom_start_heading
        sta heading
        rep #$20
        .a16
        lda rom_start_x
        sta pos_x
        lda rom_start_x + 2
        sta pos_x + 2
        lda rom_start_y
        sta pos_y
        lda rom_start_y + 2
        sta pos_y + 2
        sep #$20
        .a8

        lda RDNMI               ; no NMI left over from before the reset
        lda #$80
        sta NMITIMEN            ; NMI on; the joypad is read by hand, at a known time
forever:
        wai
        bra forever

        CLEAR_VIDEO_REGISTERS rom_m7sel

        HIDE_SPRITES

; The first 32 KiB of the VRAM image, as it is interleaved already: map byte to $2118, tile byte
; to $2119, incrementing after the high byte.
upload_vram:
        lda #$80
        sta VMAIN
        ldx #$0000
        stx VMADDL
        lda #$01
        sta DMAP0
        lda #<VMDATAL
        sta BBAD0
        ldx #$8000
        stx A1T0
        lda rom_vram_bank
        sta A1B0
        ldx #$8000
        stx DAS0
        lda #$01
        sta MDMAEN
        rts

        UPLOAD_PALETTE rom_palette

; The channels' modes and destinations never change; the matrix tables' addresses are set each frame.
set_up_hdma:
        ldx #$0000
:       lda #$02                ; mode 2: one register written twice
        sta DMAP0, x
        txa
        lsr a
        lsr a
        lsr a
        lsr a
        clc
        adc #$1B                ; $211B + channel: M7A, M7B, M7C, M7D
        sta BBAD0, x
        rep #$21
        .a16
        txa
        adc #$0010
        tax
        sep #$20
        .a8
        cpx #$0040
        bne :-
        stz DMAP0 + TM_CHANNEL * 16     ; mode 0: one register once
        lda #<TM
        sta BBAD0 + TM_CHANNEL * 16
        ldx #.loword(rom_tm_table)
        stx A1T0 + TM_CHANNEL * 16
        lda #^rom_tm_table
        sta A1B0 + TM_CHANNEL * 16
        rts

; --- once per frame, in vertical blank ---------------------------------------------------------
nmi:
        rep #$30
        .a16
        .i16
        pha
        phx
        phy
        phb
        phd
        lda #$0000
        tcd
        sep #$20
        .a8
        pha
        plb
        lda RDNMI
        jsr read_pad
        jsr turn
        jsr move
        jsr show
        rep #$30
        .a16
        pld
        plb
        ply
        plx
        pla
        rti
        .a8

read_pad:
        lda #$01
        sta JOYSER0             ; latch the buttons
        stz JOYSER0
        stz pad
        ldx #8
:       lda JOYSER0
        lsr a                   ; bit 0: the next button
        rol pad
        dex
        bne :-
        rts

; Right: the next heading, Left: the one before, both wrapping around the set.
turn:
        lda pad
        and #PAD_RIGHT
        beq @left
        lda heading
        cmp rom_last_heading
        bne :+
        lda #$FF                ; last heading: round to the first
:       inc a
        sta heading
@left:
        lda pad
        and #PAD_LEFT
        beq @done
        lda heading
        bne :+
        lda rom_last_heading    ; first heading: round to the last
        inc a
:       dec a
        sta heading
@done:
        rts

; Up: one map pixel forward along the heading, Down: one back.
move:
        rep #$20
        .a16
        lda heading
        and #$00FF
        asl a
        tax
        sep #$20
        .a8
        lda pad
        and #PAD_UP
        beq @down
        rep #$20
        .a16
        lda heading_dx, x
        jsr load_step
        jsr add_step_x
        lda heading_dy, x
        jsr load_step
        jsr add_step_y
        sep #$20
        .a8
@down:
        lda pad
        and #PAD_DOWN
        beq @keep
        rep #$20
        .a16
        lda heading_dx, x
        jsr load_negated_step
        jsr add_step_x
        lda heading_dy, x
        jsr load_negated_step
        jsr add_step_y
        sep #$20
        .a8
@keep:
        rts

        .a16
; step = A, sign-extended to 32 bits.
load_step:
        sta step
        stz step + 2
        bit #$8000
        beq :+
        dec step + 2
:       rts

; step = -A, sign-extended to 32 bits.
load_negated_step:
        eor #$FFFF
        inc a
        jmp load_step

        CAMERA_STEPS pos_x, pos_y, rom_wrap
        .a8

; The registers and table addresses of the current heading and position. The whole-pixel position
; is what the registers take; BG1HOFS is M7X - 128 and BG1VOFS is M7Y plus the heading's delta.
show:
        rep #$20
        .a16
        lda pos_x + 1
        sta whole_x
        lda pos_y + 1
        sta whole_y
        lda heading
        and #$00FF
        asl a
        tax
        lda heading_addr, x
        sta A1T0
        clc
        adc rom_table_size
        sta A1T0 + $10
        adc rom_table_size
        sta A1T0 + $20
        adc rom_table_size
        sta A1T0 + $30
        txa
        lsr a
        tay                     ; Y: the heading, X: twice it
        sep #$20
        .a8
        lda heading_bank, y
        sta A1B0
        sta A1B0 + $10
        sta A1B0 + $20
        sta A1B0 + $30

        lda whole_x
        sta M7X
        lda whole_x + 1
        sta M7X
        lda whole_y
        sta M7Y
        lda whole_y + 1
        sta M7Y
        rep #$21
        .a16
        lda whole_x
        adc #.loword(-128)
        sep #$20
        .a8
        sta BG1HOFS
        xba
        sta BG1HOFS
        rep #$21
        .a16
        lda whole_y
        adc heading_vofs, x
        sep #$20
        .a8
        sta BG1VOFS
        xba
        sta BG1VOFS

        lda #ALL_CHANNELS
        sta HDMAEN
        lda #$0F
        sta INIDISP             ; full brightness, from the next frame on
        rts

ignore:
        rti

; --- filled in by the converter ---------------------------------------------------------------
.segment "PARAMS"
rom_last_heading:  .res 1       ; heading count - 1
rom_start_heading: .res 1
rom_start_x:       .res 4       ; 1/256 map pixels
rom_start_y:       .res 4
rom_m7sel:         .res 1       ; what shows outside the plane
rom_wrap:          .res 1       ; non-zero when the plane repeats
rom_table_size:    .res 2       ; bytes in each of a heading's four matrix tables
rom_vram_bank:     .res 1       ; the bank that holds the first 32 KiB of the VRAM image
rom_tm_table:      .res 16      ; the main screen designation per line: layer hidden above the horizon
rom_palette:       .res 512
heading_bank:      .res 256     ; where each heading's four tables lie (one after another)
heading_addr:      .res 512
heading_vofs:      .res 512     ; BG1VOFS - M7Y for each heading
heading_dx:        .res 512     ; one map pixel forward, in 1/256 pixels
heading_dy:        .res 512

.export rom_last_heading, rom_start_heading, rom_start_x, rom_start_y, rom_m7sel, rom_wrap
.export rom_table_size, rom_vram_bank, rom_tm_table, rom_palette
.export heading_bank, heading_addr, heading_vofs, heading_dx, heading_dy

.segment "HEADER"
        .res 32                 ; title, map mode, sizes, checksum: the converter writes them

.segment "VECTORS"
        .word 0, 0
        .word .loword(ignore)   ; COP
        .word .loword(ignore)   ; BRK
        .word .loword(ignore)   ; ABORT
        .word .loword(nmi)      ; NMI
        .word 0
        .word .loword(ignore)   ; IRQ
        .word 0, 0
        .word .loword(ignore)   ; COP (emulation mode)
        .word 0
        .word .loword(ignore)   ; ABORT (emulation mode)
        .word .loword(ignore)   ; NMI (emulation mode)
        .word .loword(reset)    ; RESET
        .word .loword(ignore)   ; IRQ and BRK (emulation mode)
