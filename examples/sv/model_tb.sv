// The model as a bench's scoreboard, through the DPI-C package: a frame of
// the datapath of the README's my.toml (64 points, 18-bit samples,
// convergent rounding, saturation), an impulse of 0.5, and its bins.
module model_tb;
  import fft16_pkg::*;

  initial begin
    fftm_datapath_t d = fftm_datapath_default();
    chandle frame;
    int status, adder_wraps, multiplier_wraps, re, im;
    real image_re, image_im;
    d.points = 64;
    d.input_bits = 18;
    d.rounding = FFTM_ROUNDING_CONVERGENT;
    d.overflow = FFTM_OVERFLOW_SATURATE;
    status = fftm_frame_create(d, frame);
    if (status != FFTM_OK) $fatal(1, "fftm_frame_create: %s", fftm_status_text(status));
    for (int k = 0; k < d.points; k++) void'(fftm_sv_set_input(frame, k, k == 0 ? 1 << 16 : 0, 0));
    status = fftm_sv_transform(frame, adder_wraps, multiplier_wraps);
    if (status != FFTM_OK) $fatal(1, "fftm_sv_transform: %s", fftm_status_text(status));
    $display("registers that saturated: %0d adders, %0d multipliers", adder_wraps, multiplier_wraps);
    for (int k = 0; k < 4; k++) begin
      void'(fftm_sv_get_output(frame, k, re, im, image_re, image_im));
      $display("bin %0d: %0d %0d (float image %g %g)", k, re, im, image_re, image_im);
    end
    fftm_sv_frame_destroy(frame);
    $finish;
  end
endmodule
