# The types of the extension fftmodel._core (python/*_binding.cpp), for type
# checkers; the package's Python half gives these calls their public form.
# mypy.stubtest holds this file to the built extension (tests/python).
from typing import Any, Dict, List, Tuple

import numpy as np
import numpy.typing as npt

__version__: str

# The datapath description (datapath_binding.cpp).
def datapath_fields() -> List[Tuple[str, str, Any, str]]: ...
def check_datapath(fields: Dict[str, Any]) -> Dict[str, Any]: ...

class Plan:
    def __init__(self, fields: Dict[str, Any]) -> None: ...
    @property
    def datapath(self) -> Dict[str, Any]: ...
    @property
    def points(self) -> int: ...
    @property
    def ranks(self) -> int: ...
    @property
    def butterflies(self) -> int: ...
    @property
    def phase_words(self) -> npt.NDArray[np.int32]: ...
    @property
    def schedule(self) -> npt.NDArray[np.uint32]: ...
    @property
    def permutation(self) -> npt.NDArray[np.uint32]: ...

# Many frames at once, the stimuli, the accuracy figures (frames_binding.cpp).
# A transform returns re, im, image, adder_wraps, multiplier_wraps and the
# per-butterfly wraps (None unless asked for).
def transform_words(plan: Plan, re: npt.NDArray[np.int32], im: npt.NDArray[np.int32],
                    butterfly_wraps: bool) -> Dict[str, Any]: ...
def transform_floats(plan: Plan, re: npt.NDArray[np.float32], im: npt.NDArray[np.float32],
                     butterfly_wraps: bool) -> Dict[str, Any]: ...
def transform_complex(plan: Plan, samples: npt.NDArray[np.complex64], butterfly_wraps: bool) -> Dict[str, Any]: ...
def quantise(re: npt.NDArray[np.float32], im: npt.NDArray[np.float32]) -> Tuple[npt.NDArray[np.int32],
                                                                                 npt.NDArray[np.int32]]: ...
def stimulus(kind: str, frames: int, seed: int, amplitude: float, first: int,
             points: int) -> Tuple[npt.NDArray[np.float32], npt.NDArray[np.float32], npt.NDArray[np.uint8]]: ...
def stimulus_names() -> List[str]: ...
def accuracy(arg0: npt.NDArray[np.int32], arg1: npt.NDArray[np.int32], arg2: npt.NDArray[np.int32],
             arg3: npt.NDArray[np.int32], arg4: npt.NDArray[np.complex64],
             arg5: npt.NDArray[np.bool_]) -> Dict[str, Any]: ...
def accuracy_summary(arg0: npt.NDArray[np.int32], arg1: npt.NDArray[np.int32], arg2: npt.NDArray[np.int32],
                     arg3: npt.NDArray[np.int32], arg4: npt.NDArray[np.complex64], arg5: npt.NDArray[np.bool_],
                     arg6: List[str]) -> str: ...

input_fraction_bits: int
output_part_bits: int

# Vector sets (sets_binding.cpp).
class SetRequest:
    out: str
    stimulus: str
    frames: int
    seed: int
    amplitude: float
    input_name: str
    formats: str
    packing: str
    input_width: int
    fail_on_wrap: bool
    report: str
    report_frame_given: bool
    report_frame: int
    sweep: bool
    sweep_frames: int
    accuracy: bool
    trace: bool
    ranks: bool
    arguments: List[str]
    def __init__(self) -> None: ...

def write_frames(path: str, re: npt.NDArray[np.float32], im: npt.NDArray[np.float32]) -> None: ...
def write_set(request: SetRequest, datapath: Dict[str, Any], re: object, im: object) -> Tuple[int, List[str]]: ...
def set_words(dir: str, stage: str, rank: int = ...) -> Tuple[npt.NDArray[np.int32], npt.NDArray[np.int32]]: ...
def read_words(path: str, im_path: str, part_bits: int, packing: str,
               points: int) -> Tuple[npt.NDArray[np.int32], npt.NDArray[np.int32]]: ...
def compare_dumps(set: str, output: str, output_im: str, rank_prefix: str, reversed: str, reversed_im: str,
                  frames: int) -> Tuple[int, str, str]: ...
def word_text(arg0: int, arg1: int, arg2: str, arg3: int) -> str: ...

default_formats: str
batch_statuses: Dict[str, int]
